// The caller line's time limit that keeps a newly verified caller's minutes, from the door's own
// run held back.
#include "sysop/kept_minutes.h"

#include <cstdint>
#include <optional>

#include "support/values/number.h"
#include "support/values/text.h"
#include "sysop/held_run.h"

namespace ploven::sysop {
namespace {

// Fields 1 to 7 each start after a blank of their own: field 4 can then be given other digits
// with fields 5 to 7 left where the door finds them.
bool fields_apart(const Door& door) {
  for (int k = 1; k <= 6; ++k) {
    if (door.field_start[k] <= door.field_start[k - 1]) return false;
  }
  return true;
}

}  // namespace

KeptMinutes minutes_to_keep(const std::string& task) {
  HeldRun run;
  run_held_back(run, task.empty() ? std::nullopt : std::optional<std::string>(task), "");
  const Door& door = run.door;
  KeptMinutes kept;
  kept.time_limit = door.time_limit_text;
  // The door writes line 19 only for a caller it verifies now, and only after it has read it.
  if (run.exit_code != exit_verified || door.minutes_text.empty()) return kept;
  kept.old_minutes = trim_leading(number_to_text(Number(door.old_minutes), 7));
  kept.new_minutes = door.minutes_text;
  // Only the cap cuts that a time limit can undo; a bonus below 0 is the sysop's setting.
  if (!door.minutes_capped || text_to_number(door.minutes_text) >= Number(door.old_minutes))
    return kept;

  kept.raise = true;
  if (!fields_apart(door)) {
    kept.can_raise = false;
    return kept;
  }
  kept.raised_to = trim_leading(
      number_to_text(Number(static_cast<std::int64_t>(door.old_minutes) + door.used_minutes), 15));
  const std::size_t field4 = static_cast<std::size_t>(door.field_start[3] - 1);
  const std::size_t field5_blank = static_cast<std::size_t>(door.field_start[4] - 2);
  kept.line =
      door.caller_line.substr(0, field4) + kept.raised_to + door.caller_line.substr(field5_blank);
  return kept;
}

}  // namespace ploven::sysop
