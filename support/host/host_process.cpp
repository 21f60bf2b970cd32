// The process's side of the host, the same on every host: its clock, environment, console,
// command tail, limits and exit.
#include <cstdlib>
#include <ctime>

#include "support/host/host.h"
#include "support/host/host_native.h"

namespace ploven::host {

std::int64_t seconds_now() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::uint64_t file_size_limit() { return native::file_size_limit(); }

LocalTime local_time() { return native::local_time(); }

LocalTime local_time_at(std::int64_t seconds) { return native::local_time_at(seconds); }

std::vector<std::string> environment() { return native::environment(); }

void write_console(std::string_view bytes) {
  native::write_standard(native::StandardStream::error, bytes);
}

void write_standard_output(std::string_view bytes) {
  native::write_standard(native::StandardStream::output, bytes);
}

bool standard_output_is_device() {
  File output;
  return native::duplicate_standard(native::StandardStream::output, output) == DosError::none &&
         native::is_character_device(output);
}

std::string command_tail_text(int argc, char** argv) { return native::command_tail(argc, argv); }

void exit_process(int code) { std::exit(code); }

}  // namespace ploven::host
