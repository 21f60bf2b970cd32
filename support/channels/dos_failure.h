// A failing DOS call raised as the run-time error its code maps to.
#pragma once

#include "support/values/dos_error.h"
#include "support/values/raise.h"

namespace ploven {

[[noreturn]] inline void raise_dos_failure(DosError error, const Site& site) {
  runtime_error(runtime_error_number(error), site);
}

inline void check_dos_call(DosError error, const Site& site) {
  if (error != DosError::none) raise_dos_failure(error, site);
}

}  // namespace ploven
