// Reading the list of removed numbers.
#include "rebuild/removal_list.h"

#include "support/channels/textfile.h"
#include "support/host/host.h"

namespace ploven {

void RemovalList::read() {
  numbers_.clear();
  // A missing list is the usual case; anything else that keeps it from being read stops the
  // rebuild at the open below, as every failure does.
  host::File probe;
  if (host::open_existing(name_, host::Access::read, host::Share::deny_none, probe) ==
      DosError::file_not_found) {
    return;
  }
  probe = host::File();
  open_input(channel_, name_);
  while (!at_end(channel_)) numbers_.insert(std::string(read_line(channel_)));
  close_channel(channel_);
}

}  // namespace ploven
