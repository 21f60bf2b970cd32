// Holding keys back a few lines, their slots on the way meanwhile.
#include "rebuild/key_lookahead.h"

#include <algorithm>

#include "rebuild/line_set.h"

namespace ploven {

void KeyLookahead::take(const LineKey& line_key) {
  view_.open();
  view_.prefetch(line_key);
  const std::string_view key = line_key.text;
  if (count_ == depth) pass_oldest();
  Held& held = held_[(first_ + count_++) % depth];
  if (key.size() <= short_key) {
    std::copy(key.begin(), key.end(), held.bytes.begin());
    held.key = std::string_view(held.bytes.data(), key.size());
  } else {
    held.long_key.assign(key);
    held.key = held.long_key;
  }
  held.hash = line_key.hash;
  held.code = line_key.code;
}

void KeyLookahead::pass_all() {
  while (count_ > 0) pass_oldest();
}

// Taken off first: a failure in the batch stops the tool, and the stop passes only the keys
// still held.
void KeyLookahead::pass_oldest() {
  const Held& held = held_[first_];
  first_ = (first_ + 1) % depth;
  --count_;
  batch_.take({held.key, held.hash, held.code});
}

}  // namespace ploven
