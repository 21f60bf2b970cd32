// The forecast of the new numbers that the rest of a call log brings: close to the count that a
// log of callers who call again brings (where the steady rate of the second stretch would be many
// times too much), and never above that rate.
#include "rebuild/new_numbers_forecast.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <unordered_set>
#include <vector>

namespace ploven {
namespace {

// A log of `lines` calls, each from one of `callers` numbers at random, of which every other one
// the register holds already: the new numbers that each of its stretches of `stretch` lines
// brings.
std::vector<std::uint64_t> new_numbers_per_stretch(std::uint64_t callers, std::uint64_t lines,
                                                   std::uint64_t stretch) {
  std::mt19937_64 random(callers);
  std::uniform_int_distribution<std::uint64_t> caller(0, callers - 1);
  std::unordered_set<std::uint64_t> seen;
  std::vector<std::uint64_t> brought(lines / stretch);
  for (std::uint64_t line = 0; line < lines; ++line) {
    const std::uint64_t number = caller(random);
    if (number % 2 == 0 && seen.insert(number).second) ++brought[line / stretch];
  }
  return brought;
}

TEST(NewNumbersForecast, IsCloseToWhatALogOfCallersWhoCallAgainBrings) {
  constexpr std::uint64_t lines = 320'000;
  constexpr std::uint64_t stretch = lines / 32;
  for (const std::uint64_t callers : {1'000'000'000u, 1'000'000u, 100'000u, 30'000u, 5'000u}) {
    SCOPED_TRACE(callers);
    const std::vector<std::uint64_t> brought = new_numbers_per_stretch(callers, lines, stretch);
    std::uint64_t rest = 0;
    for (std::size_t k = 2; k < brought.size(); ++k) rest += brought[k];
    const double forecast = static_cast<double>(
        new_numbers_forecast(brought[0], brought[1], stretch, lines - 2 * stretch));
    // Within a fifth: the counts of a stretch vary by chance, most where new callers become
    // rarer only slowly.
    EXPECT_NEAR(forecast, static_cast<double>(rest), 0.2 * static_cast<double>(rest) + 100);
  }
}

TEST(NewNumbersForecast, NeverMoreThanTheSecondStretchsRate) {
  struct Case {
    std::uint64_t first, second, stretch, rest, forecast;
  };
  const Case cases[] = {
      {100, 100, 1000, 30'000, 3000},                             // as many new in each stretch
      {10, 100, 1000, 30'000, 3000},                              // more new ones later
      {0, 100, 1000, 30'000, 3000},   {100, 0, 1000, 30'000, 0},  // none since the first stretch
      {0, 0, 1000, 30'000, 0},        {100, 50, 1000, 3000, 43},  // 25 + 12.5 + 6.25
      {100, 50, 0, 3000, 0},                                      // an empty log
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
    EXPECT_EQ(new_numbers_forecast(c.first, c.second, c.stretch, c.rest), c.forecast);
  }
}

TEST(NewNumbersWatch, ForecastsOnceWhenTheSecondStretchIsRead) {
  // A log of 3,200 bytes read a block of 64 bytes at a time, a new number in each of the first
  // two blocks and none after: the first stretch is 128 bytes, the second as many again.
  NewNumbersWatch watch(3200);
  std::vector<std::optional<std::size_t>> forecasts;
  for (std::uint64_t read = 64; read <= 3200; read += 64)
    forecasts.push_back(watch.at(read, read == 64 ? 1 : 2));
  EXPECT_TRUE(watch.done());
  ASSERT_EQ(forecasts.size(), 50u);
  for (std::size_t k = 0; k < forecasts.size(); ++k) {
    SCOPED_TRACE(k);
    // At 256 bytes: the first stretch brought 2, the second none.
    EXPECT_EQ(forecasts[k], k == 3 ? std::optional<std::size_t>(0) : std::nullopt);
  }

  // A log read whole by then leaves nothing to forecast.
  NewNumbersWatch short_log(256);
  EXPECT_EQ(short_log.at(128, 5), std::nullopt);
  EXPECT_EQ(short_log.at(256, 9), std::nullopt);
  EXPECT_TRUE(short_log.done());
}

}  // namespace
}  // namespace ploven
