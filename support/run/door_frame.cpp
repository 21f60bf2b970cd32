// Entering and leaving the door's frame.
#include "support/run/door_frame.h"

#include <utility>

#include "support/run/runtime.h"

namespace ploven {

DoorFrameScope::DoorFrameScope(RunContext context, std::string command_tail)
    : outer_(std::move(process_frame())) {
  ProcessFrame& frame = process_frame();
  frame = ProcessFrame{};
  frame.exit_code = outer_.exit_code;
  frame.command_tail = std::move(command_tail);
  frame.context = std::move(context);
  continue_on_error();
}

DoorFrameScope::~DoorFrameScope() {
  // A close that fails ends only this step: the frame found is put back all the same.
  step([] { process_frame().channels.close_all(); });
  process_frame() = std::move(outer_);
}

}  // namespace ploven
