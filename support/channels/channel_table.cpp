// Closing the channels of the table.
#include <type_traits>
#include <variant>

#include "support/channels/channel.h"
#include "support/channels/run_files.h"
#include "support/values/raise.h"

namespace ploven {

// Hands out open channels by number and checks that each fits its use: an unknown number raises
// bad_channel, a wrong mode bad_file_mode. The data of each mode sits in the channel's variant,
// which the state accessors unpack. Closing runs through close_host_channel, which sets an output
// disk file's length before the effects close it.
Channel& open_channel(std::int16_t number, const Site& site) {
  const auto found = open_channels().find(number);
  if (found == open_channels().end()) runtime_error(errors::bad_channel, site);
  return found->second;
}

Channel& input_channel(std::int16_t number, const Site& site) {
  Channel& channel = open_channel(number, site);
  if (channel.mode() != ChannelMode::input) runtime_error(errors::bad_file_mode, site);
  return channel;
}

Channel& writing_channel(std::int16_t number, const Site& site) {
  Channel& channel = open_channel(number, site);
  if (channel.mode() != ChannelMode::output && channel.mode() != ChannelMode::append) {
    runtime_error(errors::bad_file_mode, site);
  }
  return channel;
}

namespace {

// The variant's alternatives keep the order of ChannelMode's values, so index and mode agree;
// reordering one alone stops the build here.
static_assert(std::variant_size_v<ModeState> == 4);
static_assert(std::is_same_v<
              std::variant_alternative_t<static_cast<std::size_t>(ChannelMode::input), ModeState>,
              InputState>);
static_assert(std::is_same_v<
              std::variant_alternative_t<static_cast<std::size_t>(ChannelMode::output), ModeState>,
              OutputState>);
static_assert(std::is_same_v<
              std::variant_alternative_t<static_cast<std::size_t>(ChannelMode::append), ModeState>,
              AppendState>);
static_assert(std::is_same_v<
              std::variant_alternative_t<static_cast<std::size_t>(ChannelMode::record), ModeState>,
              RecordState>);

// get_if gives null when the variant holds another mode's state, so asking an input channel for
// its RecordState raises bad_file_mode.
template <class State>
State& state_of(Channel& channel, const Site& site) {
  State* state = std::get_if<State>(&channel.state);
  if (state == nullptr) runtime_error(errors::bad_file_mode, site);
  return *state;
}

}  // namespace

InputState& input_state(Channel& channel, const Site& site) {
  return state_of<InputState>(channel, site);
}
OutputState& output_state(Channel& channel, const Site& site) {
  return state_of<OutputState>(channel, site);
}
AppendState& append_state(Channel& channel, const Site& site) {
  return state_of<AppendState>(channel, site);
}
RecordState& record_state(Channel& channel, const Site& site) {
  return state_of<RecordState>(channel, site);
}

ModeState mode_state(ChannelMode mode) {
  switch (mode) {
    case ChannelMode::input:
      return InputState{};
    case ChannelMode::output:
      return OutputState{};
    case ChannelMode::append:
      return AppendState{};
    case ChannelMode::record:
      break;
  }
  return RecordState{};
}

// The number has to be free: emplace keeps an entry that is already there and drops the new
// channel.
void add_channel(std::int16_t number, Channel channel) {
  open_channels().emplace(number, std::move(channel));
}

DosError close_host_channel(Channel& channel) {
  // An output file ends where its last write ended.
  if (channel.mode() == ChannelMode::output && channel.kind == ChannelKind::disk_file) {
    // With 500 bytes in the file and a position of 120, bytes 120 to 499 are cut off.
    if (const DosError error = effects().truncate(channel, channel.position);
        error != DosError::none) {
      return error;
    }
  }
  return effects().close(channel);
}

// Begins at the first entry each time, as the erase invalidates the iterator. A failure ends the
// loop once that entry is gone, with the later channels still in the table.
void ChannelTable::close_all() {
  while (!open.empty()) {
    auto first = open.begin();
    const DosError error = close_host_channel(first->second);
    open.erase(first);  // the handle closes itself on a failure
    if (error != DosError::none) break;
  }
}

}  // namespace ploven
