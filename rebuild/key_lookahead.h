// The keys of the next few log lines, held back a moment on their way to the batch: the set's
// slots of a group of them are asked for from memory together, and looked at a group later, so
// that the slots of many keys are on their way at once instead of one after the other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "rebuild/key_batch.h"
#include "rebuild/key_bytes.h"
#include "rebuild/register_view.h"

namespace ploven {

class KeyLookahead {
 public:
  KeyLookahead(RegisterView& view, KeyBatch& batch) : view_(view), batch_(batch) {}

  // A key of a log line, for the batch. The first key opens the register (error 53 when it is
  // missing) at once, as the batch's first key would. Inline: taken for every log line.
  void take(const LineKey& key) {
    view_.open();
    Held& held = held_[(first_ + count_++) % depth];
    held.size = key.text.size();
    if (held.size <= short_key) {
      copy_key_bytes(held.bytes.data(), key.text);
    } else {
      held.long_key.assign(key.text);
    }
    held.hash = key.hash;
    held.code = key.code;
    if (count_ % group == 0) {
      // The slots of a whole group are asked for one right after the other, so that the
      // system's look-ups of their pages' places overlap too, and the group before is passed on
      // meanwhile.
      for (std::size_t k = count_ - group; k < count_; ++k) {
        const Held& next = held_[(first_ + k) % depth];
        batch_.prefetch({{}, next.hash, next.code});
      }
      if (count_ == depth) {
        for (std::size_t k = 0; k < group; ++k) pass_oldest();
      }
    }
  }

  // Passes every key held back to the batch, in the order taken.
  void pass_all();

 private:
  // A key of up to short_key bytes (a telephone number) is kept in the entry itself.
  static constexpr std::size_t short_key = 24;
  struct Held {
    std::array<char, short_key> bytes;
    std::string long_key;
    std::size_t size = 0;
    std::uint64_t hash = 0;
    std::uint64_t code = 0;

    std::string_view key() const {
      return size <= short_key ? std::string_view(bytes.data(), size) : std::string_view(long_key);
    }
  };
  static constexpr std::size_t group = 16;
  static constexpr std::size_t depth = 2 * group;

  // Taken off first: a failure in the batch stops the tool, and the stop passes only the keys
  // still held.
  void pass_oldest() {
    const Held& held = held_[first_];
    first_ = (first_ + 1) % depth;
    --count_;
    batch_.take({held.key(), held.hash, held.code});
  }

  RegisterView& view_;
  KeyBatch& batch_;
  std::array<Held, depth> held_;
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

}  // namespace ploven
