// The forecast of new numbers: a shrinking series, capped by the steady rate.
#include "rebuild/new_numbers_forecast.h"

#include <algorithm>
#include <cmath>

namespace ploven {

std::size_t new_numbers_forecast(std::uint64_t first, std::uint64_t second, std::uint64_t stretch,
                                 std::uint64_t rest) {
  // Returning early for a zero stretch keeps the division below from having a zero divisor.
  if (stretch == 0 || second == 0) return 0;
  const double stretches_left = static_cast<double>(rest) / static_cast<double>(stretch);
  const double steady = static_cast<double>(second) * stretches_left;
  double forecast = steady;
  if (second < first) {
    // second * (share + share^2 + ... + share^stretches_left)
    const double share = static_cast<double>(second) / static_cast<double>(first);
    // The sum in closed form; second < first keeps the divisor above zero. With first 1000, second
    // 500 and 30 stretches left it gives about 500, where the steady rate gives 15000.
    forecast = std::min(steady, static_cast<double>(second) * share *
                                    (1 - std::pow(share, stretches_left)) / (1 - share));
  }
  return static_cast<std::size_t>(forecast);
}

std::optional<std::size_t> NewNumbersWatch::at(std::uint64_t read, std::uint64_t claimed) {
  if (done_) return std::nullopt;
  if (stretch_ == 0) {
    // The stretch is what was really read when the threshold was passed, so it may exceed a
    // thirty-second. Zero means not yet measured, hence read > 0.
    if (read > 0 && read * 32 >= log_size_) {
      stretch_ = read;
      first_claims_ = claimed;
    }
    return std::nullopt;
  }
  if (read < 2 * stretch_) return std::nullopt;
  done_ = true;
  if (read >= log_size_) return std::nullopt;
  // claimed is a running total, so the first stretch's share is taken off.
  return new_numbers_forecast(first_claims_, claimed - first_claims_, stretch_, log_size_ - read);
}

}  // namespace ploven
