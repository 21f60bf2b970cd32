// Gathering new keys and appending them in batches, or one by one where the register's reading
// stops at a Ctrl-Z.
#include "rebuild/key_batch.h"

#include <utility>

#include "support/textfile.h"

namespace ploven {

void KeyBatch::take(const LineKey& key) {
  if (!view_.is_open()) {
    view_.open();
    removed_.read();
  }
  if (removed_.holds(key.text)) return;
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
  if (!view_.claim(key)) return;
  if (keys_.empty()) {
    first_taken_ = std::chrono::steady_clock::now();
    lines_since_clock_ = 0;
    // Room for a whole batch at once, instead of growing to it key by key.
    keys_.reserve(bounds_.max_lines);
    bytes_.reserve(bounds_.max_bytes);
  }
  bytes_.append(key.text);
  keys_.push_back({bytes_.size(), key.hash, key.code});
  if (keys_.size() >= bounds_.max_lines || bytes_.size() + 2 * keys_.size() >= bounds_.max_bytes)
    write();
}

void KeyBatch::write_when_old() {
  lines_since_clock_ = 0;
  if (std::chrono::steady_clock::now() - first_taken_ >= bounds_.max_age) write();
}

void KeyBatch::write() {
  if (keys_.empty()) return;
  // Taken out first: a failure from here on stops the tool, and the stop writes the batch only
  // when one is left.
  const std::string bytes = std::exchange(bytes_, {});
  const std::vector<Key> keys = std::exchange(keys_, {});
  open_channel();
  const bool replaced = lock_register();
  // The lines appended since the last reading: a door may have registered a number of the batch.
  // In a register read anew, the batch's keys are claimed again.
  LineSet appended;
  if (!replaced) view_.read_new_lines(&appended);
  std::size_t start = 0;
  std::string_view last;
  for (const Key& key : keys) {
    const std::string_view text = std::string_view(bytes).substr(start, key.end - start);
    start = key.end;
    if (removed_.holds(text)) continue;
    const LineKey line_key{text, key.hash, key.code};
    if (replaced ? !view_.claim(line_key) : appended.size() > 0 && appended.contains(line_key)) {
      continue;
    }
    write_text(channel_, text);
    end_line(channel_);
    last = text;
  }
  const AppendedBytes written = end_append_batch(channel_);
  if (written.length > 0) view_.own_lines_appended(written.at, written.length, last);
}

bool KeyBatch::lock_register() {
  // The view may have been opened on another file than the append channel, too, when a file
  // took the register's place between their opens.
  const bool replaced = begin_append_batch(channel_) || !view_.reads_file_of(channel_);
  if (replaced) view_.reopen();
  removed_.read();
  return replaced;
}

void KeyBatch::open_channel() {
  if (channel_open_) return;
  open_append(channel_, name_, AppendLock::per_line);
  channel_open_ = true;
}

void KeyBatch::append_now(std::string_view key) {
  open_channel();
  if (lock_register() && view_.holds(LineSet::key_of(key))) {
    end_append_batch(channel_);
    return;
  }
  if (!removed_.holds(key)) {
    write_text(channel_, key);
    end_line(channel_);
  }
  end_append_batch(channel_);
}

}  // namespace ploven
