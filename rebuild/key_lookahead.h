// The keys of the next few log lines, held back a moment on their way to the batch (a prefetch
// ring), their slots in the set on the way from memory meanwhile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "rebuild/key_batch.h"
#include "rebuild/key_bytes.h"
#include "rebuild/prefetch_ring.h"
#include "rebuild/register_view.h"

namespace ploven {

class KeyLookahead {
 public:
  KeyLookahead(RegisterView& view, KeyBatch& batch) : view_(view), batch_(batch) {}

  // A key of a log line, for the batch. The first key opens the register (error 53 when it is
  // missing) at once, as the batch's first key would. Inline: taken for every log line.
  void take(const LineKey& key) {
    view_.open();
    Held& held = held_.next();
    held.size = key.text.size();
    if (held.size <= short_key) {
      copy_key_bytes(held.bytes.data(), key.text);
    } else {
      held.long_key.assign(key.text);
    }
    held.hash = key.hash;
    held.code = key.code;
    held_.hold(
        [this](const Held& next) {
          batch_.prefetch({{}, next.hash, next.code});
        },
        Pass{batch_});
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
  // Passes a key to the batch. A failure in the batch stops the tool, and the stop passes only
  // the keys still held.
  struct Pass {
    KeyBatch& batch;
    void operator()(const Held& held) const { batch.take({held.key(), held.hash, held.code}); }
  };

  RegisterView& view_;
  KeyBatch& batch_;
  PrefetchRing<Held> held_;
};

}  // namespace ploven
