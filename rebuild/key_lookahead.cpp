// Holding keys back a few lines, their slots on the way meanwhile.
#include "rebuild/key_lookahead.h"

namespace ploven {

void KeyLookahead::pass_all() {
  while (count_ > 0) pass_oldest();
}

}  // namespace ploven
