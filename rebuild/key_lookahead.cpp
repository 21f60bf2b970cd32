// Holding keys back a few lines, their slots on the way meanwhile.
#include "rebuild/key_lookahead.h"

namespace ploven {

void KeyLookahead::pass_all() {
  while (count_ > 0) pass_oldest();
}

// Taken off first: a failure in the batch stops the tool, and the stop passes only the keys
// still held.
void KeyLookahead::pass_oldest() {
  const Held& held = held_[first_];
  first_ = (first_ + 1) % depth;
  --count_;
  batch_.take({held.key(), held.hash, held.code});
}

}  // namespace ploven
