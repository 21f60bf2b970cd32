// ploven wwiv-phone: a WWIV user's data phone from WWIV's user list, printed or put on line 13 of
// a drop file.
#pragma once

#include "sysop/commands.h"

namespace ploven::sysop {

Command add_wwiv_phone_command(CLI::App& app);

}  // namespace ploven::sysop
