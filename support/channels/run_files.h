// What the channel layer takes from the program it runs in: the table of its open channels, the
// effects that its changes to files go through, and the directory its names start from. The run
// layer keeps them in the process frame and defines these (run/frame_files.cpp), so that the
// channels never see the frame.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "support/channels/channel.h"
#include "support/channels/effects.h"

namespace ploven {

// The open channels of the running program.
std::map<std::int16_t, Channel>& open_channels();

// The effects of the running program's run.
Effects& effects();

// `name` as the host layer is to open it: a name that is neither absolute nor given a drive
// starts from `base` (when there is one).
std::string based_name(std::string_view base, std::string_view name);
// The same from the running program's base directory.
std::string based_name(std::string_view name);

}  // namespace ploven
