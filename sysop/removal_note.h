// The removal list as ploven remove writes it: the number listed before the register is
// replaced and marked pending until it is, so that wherever a remove is killed the number is
// either listed and gone from the register, or neither.
#pragma once

#include <cstdint>
#include <string>

#include "rebuild/removal_list.h"
#include "support/host/host.h"
#include "support/host/host_access.h"
#include "sysop/register_lines.h"

namespace ploven::sysop {

class RemovalNote {
 public:
  // Opens the list `list_name` for the number `key`, under the register's lock, and settles a
  // removal that a killed remove left pending: finished when `register_lines` lack its number,
  // else taken back. A list made anew takes `register_access`. Fails, naming the list, when it
  // cannot be read or written or a line of it is longer than a number can be.
  RemovalNote(std::string list_name, std::string key, const TextLines& register_lines,
              const host::EntryAccess& register_access);

  // Lists the number, pending, unless it is listed already.
  void begin();
  // The new register is in place: the mark goes. False when it cannot; the number counts as
  // listed all the same, and the next remove finishes it.
  bool finish();
  // The register was not replaced: the list is left as it was found.
  void take_back();

 private:
  void settle(const RemovalListScan& scan, const TextLines& register_lines);
  void cut_at(std::uint64_t length);

  std::string name_;
  std::string key_;
  host::EntryAccess access_;
  host::File list_;
  bool existed_ = false;
  bool listed_ = false;
  std::uint64_t append_at_ = 0;
  bool last_line_ended_ = true;
  bool at_ctrl_z_ = false;
  bool began_ = false;
  bool created_ = false;
  std::uint64_t mark_at_ = 0;
};

}  // namespace ploven::sysop
