// Gathering new keys and appending them in batches, or one by one where the register's reading
// stops at a Ctrl-Z.
#include "rebuild/key_batch.h"

#include <cstring>
#include <utility>

#include "rebuild/key_bytes.h"
#include "support/channels/textfile.h"

namespace ploven {

void KeyBatch::take_otherwise(const LineKey& key) {
  if (!view_.is_open()) view_.open();
  if (!list_read_) {
    read_removal_list();
    list_read_ = true;
  }
  if (listed_otherwise(key)) return;
  if (!view_.read_to_end()) {
    if (view_.holds(key)) return;
    // Whether a scan from the register's start reads an appended line depends on where the
    // append rule puts it: before or after the Ctrl-Z that ends the reading, or over it. So the
    // register is read again for every key and each key appended at once, as a scan for every log
    // line would have it. (A batch is empty here: one is gathered only while reading goes to the
    // end, and nothing but the batch's own write reads the register meanwhile.)
    view_.read_new_lines();
    if (view_.holds(key)) return;
    if (!view_.read_to_end()) return append_now(key.text);
  }
  // Held already, or claimed for the batch.
  if (view_.claim(key)) add(key);
}

void KeyBatch::add(const LineKey& key) {
  ++claimed_;
  if (keys_.empty()) start_batch();
  char* const at = bytes_.bytes.get() + bytes_.size;
  copy_key_bytes(at, key.text);
  at[key.text.size()] = '\r';
  at[key.text.size() + 1] = '\n';
  bytes_.size += key.text.size() + 2;
  line_ends_.push_back(bytes_.size);
  keys_.push_back({key.hash, key.code});
  if (keys_.size() >= bounds_.max_lines || bytes_.size >= bounds_.max_bytes) write();
}

void KeyBatch::start_batch() {
  first_taken_ = std::chrono::steady_clock::now();
  lines_since_clock_ = 0;
  // Room for a whole batch at once, instead of growing to it key by key.
  if (!bytes_.bytes) {
    bytes_.bytes =
        std::make_unique_for_overwrite<char[]>(bounds_.max_bytes + LineSet::max_line_length + 2);
  }
  keys_.reserve(bounds_.max_lines);
  line_ends_.reserve(bounds_.max_lines);
}

void KeyBatch::write_when_old() {
  lines_since_clock_ = 0;
  if (std::chrono::steady_clock::now() - first_taken_ >= bounds_.max_age) write();
}

void KeyBatch::write() {
  if (keys_.empty()) return;
  // Taken out first: a failure from here on stops the tool, and the stop writes the batch only
  // when one is left.
  std::swap(bytes_, spare_bytes_);
  bytes_.size = 0;
  char* const bytes = spare_bytes_.bytes.get();
  std::size_t byte_count = spare_bytes_.size;
  std::vector<std::size_t> line_ends = std::exchange(line_ends_, {});
  const std::vector<KeyCodes> keys = std::exchange(keys_, {});
  open_channel();
  const bool replaced = lock_register();
  // The lines appended since the last reading: a door may have registered a number of the batch.
  // In a register read anew, the batch's keys are claimed again (the list's numbers of digits
  // alone are counted as held in it again, before them).
  LineSet appended;
  if (!replaced) view_.read_new_lines(&appended);
  if (replaced || appended.size() > 0 || list_grew_) {
    // Some keys may be left out: the others move up over them.
    std::size_t start = 0;
    std::size_t kept_bytes = 0;
    std::size_t kept_lines = 0;
    for (std::size_t k = 0; k < keys.size(); ++k) {
      const std::size_t end = line_ends[k];
      const std::string_view text(bytes + start, end - 2 - start);
      const LineKey line_key{text, keys[k].hash, keys[k].code};
      const bool left_out = (list_grew_ && removed_.holds(line_key)) ||
                            (replaced ? listed_otherwise(line_key) || !view_.claim(line_key)
                                      : appended.size() > 0 && appended.contains(line_key));
      if (!left_out) {
        std::memmove(bytes + kept_bytes, bytes + start, end - start);
        kept_bytes += end - start;
        line_ends[kept_lines++] = kept_bytes;
      }
      start = end;
    }
    byte_count = kept_bytes;
    line_ends.resize(kept_lines);
  }
  const AppendedBytes written = end_append_batch(channel_, {bytes, byte_count}, line_ends);
  if (written.length > 0) {
    const std::size_t last_start = line_ends.size() > 1 ? line_ends[line_ends.size() - 2] : 0;
    view_.own_lines_appended(written.at, written.length,
                             {bytes + last_start, byte_count - 2 - last_start});
  }
}

bool KeyBatch::lock_register() {
  // The view may have been opened on another file than the append channel, too, when a file
  // took the register's place between their opens.
  bool read_anew = begin_append_batch(channel_) || !view_.reads_file_of(channel_);
  if (read_anew) read_view_anew();
  RemovalList::Reading reading = read_removal_list();
  // Numbers gone from the list must no longer count as held: the view reads the register anew.
  if (reading.anew) {
    read_view_anew();
    reading = read_removal_list();
    read_anew = true;
  }
  list_grew_ = reading.added && !read_anew;
  return read_anew;
}

RemovalList::Reading KeyBatch::read_removal_list() {
  return removed_.read_added({[this](std::size_t count) { view_.make_room(count); },
                              [this](std::uint64_t code) { view_.count_as_held(code); }});
}

void KeyBatch::read_view_anew() {
  view_.reopen();
  removed_.forget();
}

void KeyBatch::open_channel() {
  if (channel_open_) return;
  open_append(channel_, name_, AppendLock::per_line);
  channel_open_ = true;
}

void KeyBatch::append_now(std::string_view key) {
  open_channel();
  lock_register();
  // Held by the register that the lock is on, or removed meanwhile.
  const LineKey line_key = LineSet::key_of(key);
  if (!view_.holds(line_key) && !listed_otherwise(line_key)) {
    write_text(channel_, key);
    end_line(channel_);
  }
  end_append_batch(channel_);
}

}  // namespace ploven
