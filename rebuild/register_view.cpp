// Reading the register on as it grows: the final lines in a set, the last line apart.
#include "rebuild/register_view.h"

#include <new>
#include <optional>

#include "support/channels/textfile.h"

namespace ploven {

// A register line is a number of ten digits and its line end, nearly always.
constexpr std::uint64_t usual_line_bytes = 12;

void RegisterView::open_and_read() {
  open_input(channel_, name_);
  final_lines_.reserve_numbers(input_file_size(channel_) / usual_line_bytes);
  open_ = true;
  read_new_lines();
}

bool RegisterView::reads_file_of(std::int16_t channel) const {
  return open_ && same_file(channel_, channel);
}

void RegisterView::reopen() {
  if (open_) close_channel(channel_);
  open_ = false;
  final_lines_ = LineSet();
  tail_.clear();
  tail_hash_ = 0;
  tail_code_ = 0;
  has_tail_ = false;
  tail_start_ = 0;
  end_offset_ = 0;
  read_to_end_ = false;
  open();
}

void RegisterView::read_new_lines(LineSet* appended) {
  seek_input(channel_, tail_start_);
  bool read_any = false;
  // The last line read, which the next one makes final; it is read in place, and becomes the
  // tail (a copy) only before the reading moves on from the bytes that hold it.
  LineKey last;
  auto take = [&](const PlacedLine& placed) {
    end_offset_ = placed.end;
    if (read_any) final_lines_.add(last);
    const LineKey key = LineSet::key_of(placed.text);
    // The first line read is the tail read again, new only when it has changed.
    if (appended != nullptr && (read_any || !is_tail(key))) appended->insert(key);
    last = key;
    tail_start_ = placed.start;
    read_any = true;
  };
  auto keep_last = [&] {
    if (!read_any || last.text.data() == tail_.data()) return;
    set_tail(last.text, last);
    last.text = tail_;
  };
  PlacedLineReader reader(channel_);
  while (true) {
    reader.take_buffered_lines(take);
    keep_last();
    const std::optional<PlacedLine> placed = reader.next(storage_);
    if (!placed) break;
    take(*placed);
    // A line that the end of the data ended is the tail, even when its line end has come
    // since: reading on from there would take that line end for an empty line.
    if (placed->end == placed->start + placed->text.size()) break;
  }
  keep_last();
  if (!read_any) end_offset_ = input_offset(channel_);
  read_to_end_ = !at_ctrl_z(channel_);
}

void RegisterView::own_lines_appended(std::uint64_t at, std::uint64_t bytes,
                                      std::string_view last_line) {
  if (!read_to_end_ || at != end_offset_ || bytes < last_line.size() + 2) return;
  if (has_tail_) final_lines_.insert({tail_, tail_hash_, tail_code_});
  set_tail(last_line, LineSet::key_of(last_line));
  end_offset_ = at + bytes;
  tail_start_ = end_offset_ - last_line.size() - 2;
}

void RegisterView::make_room(std::size_t count) {
  try {
    final_lines_.reserve_numbers(final_lines_.size() + count);
  } catch (const std::bad_alloc&) {
    // The set stays as it was, and grows as it fills.
  }
}

}  // namespace ploven
