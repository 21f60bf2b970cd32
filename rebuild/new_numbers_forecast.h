// How many new numbers the rest of the call log is to bring, from what its first two stretches
// brought: the head start of room that the register's set makes, so that it need not grow a
// doubling at a time on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ploven {

// The log's first `stretch` bytes brought `first` new numbers, the next `stretch` bytes
// `second`, and `rest` bytes are left. A caller who called once calls again, so new numbers
// become rarer as a log goes on: when the second stretch brought fewer than the first, each
// stretch after is taken to bring that share of the one before it, and the forecast is the sum of
// that series. Never more than the rest brings at the second stretch's rate. (A log that brings
// new numbers faster later on makes the set grow as it fills, as without a forecast.)
std::size_t new_numbers_forecast(std::uint64_t first, std::uint64_t second, std::uint64_t stretch,
                                 std::uint64_t rest);

// The forecast for a log of `log_size` bytes as it is read: its first thirty-second is the first
// stretch, as much again the second.
class NewNumbersWatch {
 public:
  explicit NewNumbersWatch(std::uint64_t log_size) : log_size_(log_size) {}

  // After each block: `read` bytes of the log read, `claimed` new numbers found in them. The
  // forecast once, when the second stretch is read and some of the log is left.
  std::optional<std::size_t> at(std::uint64_t read, std::uint64_t claimed);
  bool done() const { return done_; }
  // Done without a forecast: the room was made otherwise.
  void forgo() { done_ = true; }

 private:
  std::uint64_t log_size_;
  std::uint64_t stretch_ = 0;  // once the first stretch is read
  std::uint64_t first_claims_ = 0;
  bool done_ = false;
};

}  // namespace ploven
