// The keys of the next few log lines, held back a moment on their way to the batch: the set's
// slot of each is asked for from memory when its line is read and looked at some lines later,
// so that the slots of many keys are on their way at once instead of one after the other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "rebuild/key_batch.h"
#include "rebuild/register_view.h"

namespace ploven {

class KeyLookahead {
 public:
  KeyLookahead(RegisterView& view, KeyBatch& batch) : view_(view), batch_(batch) {}

  // A key of a log line, for the batch. The first key opens the register (error 53 when it is
  // missing) at once, as the batch's first key would.
  void take(const LineKey& key);

  // Passes every key held back to the batch, in the order taken.
  void pass_all();

 private:
  // A key of up to short_key bytes (a telephone number) is kept in the entry itself.
  static constexpr std::size_t short_key = 24;
  struct Held {
    std::array<char, short_key> bytes;
    std::string long_key;
    std::string_view key;
    std::uint64_t hash = 0;
    std::uint64_t code = 0;
  };
  static constexpr std::size_t depth = 16;

  void pass_oldest();

  RegisterView& view_;
  KeyBatch& batch_;
  std::array<Held, depth> held_;
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

}  // namespace ploven
