// Holding keys back a few lines, their slots on the way meanwhile.
#include "rebuild/key_lookahead.h"

namespace ploven {

void KeyLookahead::pass_all() { held_.pass_all(Pass{batch_}); }

}  // namespace ploven
