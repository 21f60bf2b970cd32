// Reading vornaq's PLOVEN.CFG.
#include "rebuild/rebuild_config.h"

#include "log/shared_names.h"
#include "support/channels/textfile.h"

namespace ploven {

Text read_log_path(std::int16_t channel) {
  open_input(channel, config_file_name, TextInput::accept_unix);
  read_line(channel);
  read_line(channel);
  Text log_path = read_line(channel);
  close_channel(channel);
  return log_path;
}

}  // namespace ploven
