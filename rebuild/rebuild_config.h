// vornaq's PLOVEN.CFG: the call log it rebuilds from is on line 3; lines 1 and 2 are the door's.
#pragma once

#include <cstdint>

#include "support/values/text.h"

namespace ploven {

// Reads line 3 of PLOVEN.CFG in the current directory on `channel`, as vornaq does: LF line
// ends are taken as well as CR LF. A file that cannot be read, or has fewer than three lines,
// raises the run-time error that stops vornaq.
Text read_log_path(std::int16_t channel);

}  // namespace ploven
