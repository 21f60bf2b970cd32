// The look at the log's head for the forecast of its new numbers.
#include "rebuild/log_head_forecast.h"

#include <optional>

#include "rebuild/line_set.h"
#include "rebuild/log_line_key.h"
#include "rebuild/new_numbers_forecast.h"
#include "support/channels/textfile.h"

namespace ploven {

std::size_t forecast_from_log_head(std::int16_t log_channel, RegisterView& view) {
  NewNumbersWatch watch(input_file_size(log_channel));
  LogLineKeyRoom room;
  LineSet seen;  // the new numbers of the head
  std::uint64_t new_numbers = 0;
  auto take_line = [&](std::string_view line) {
    const std::optional<LineKey> key = log_line_key(line, room);
    if (!key) return;
    view.open();
    if (!view.holds(*key) && seen.insert(*key)) ++new_numbers;
  };
  std::size_t forecast = 0;
  Text storage;
  PlacedLineReader log(log_channel);
  while (true) {
    log.take_buffered_lines([&](const PlacedLine& line) { take_line(line.text); });
    if (const auto count = watch.at(input_offset(log_channel), new_numbers)) forecast = *count;
    if (watch.done()) break;
    const std::optional<PlacedLine> line = log.next_text(storage);
    if (!line) break;
    take_line(line->text);
  }
  seek_input(log_channel, 0);
  return forecast;
}

}  // namespace ploven
