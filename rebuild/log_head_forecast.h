// The new numbers that a call log is to bring to the register, forecast from its head before the
// rebuild takes any of its keys: so that the register's set is made once at the size it grows
// to, the removed numbers in it, instead of growing on the way, which moves all it holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rebuild/register_view.h"

namespace ploven {

// Reads the log open on input channel `log_channel` from its start through its first two
// stretches (NewNumbersWatch), counting the numbers that the register in `view` lacks, each
// once, and gives the watch's forecast for the rest of the log; the log is read from its start
// again after. The view is opened at the first number, as the rebuild opens it. A line that the
// rebuild's reading would stop at (one too long for a text) ends this reading quietly instead:
// the rebuild meets it in its turn. 0 without a forecast (a short log, or no number in its head).
std::size_t forecast_from_log_head(std::int16_t log_channel, RegisterView& view);

}  // namespace ploven
