// The run-time error numbers, and the raise that every failing operation calls: the values and
// the channels report a failure here, and the run layer (run/runtime.cpp) decides what it does.
#pragma once

#include <cstdint>
#include <source_location>

namespace ploven {

// Where a support operation was called from; every operation takes it as its last argument,
// defaulted, so that a failure reports the call site in the program.
using Site = std::source_location;

// The run-time error numbers, as the messages show them.
namespace errors {
inline constexpr std::int16_t bad_argument = 5;  // also an invalid numeric operation
inline constexpr std::int16_t overflow = 6;
inline constexpr std::int16_t out_of_memory = 7;
inline constexpr std::int16_t division_by_zero = 11;
inline constexpr std::int16_t out_of_string_space = 14;
inline constexpr std::int16_t text_too_long = 15;  // a text or a line read
inline constexpr std::int16_t out_of_paper = 27;
inline constexpr std::int16_t internal_error = 51;  // a condition of DOS's not expected
inline constexpr std::int16_t bad_channel = 52;     // the channel is not open
inline constexpr std::int16_t file_not_found = 53;
inline constexpr std::int16_t bad_file_mode = 54;  // the operation does not fit the mode
inline constexpr std::int16_t file_already_open = 55;
inline constexpr std::int16_t device_error = 57;  // also a short write to a device
inline constexpr std::int16_t file_already_exists = 58;
inline constexpr std::int16_t bad_record_length = 59;
inline constexpr std::int16_t disk_full = 61;
inline constexpr std::int16_t input_past_end = 62;
inline constexpr std::int16_t bad_record_number = 63;
inline constexpr std::int16_t bad_file_name = 64;
inline constexpr std::int16_t too_many_files = 67;
inline constexpr std::int16_t device_unavailable = 68;
inline constexpr std::int16_t permission_denied = 70;  // also a sharing or lock violation
inline constexpr std::int16_t disk_not_ready = 71;
inline constexpr std::int16_t disk_media_error = 72;
inline constexpr std::int16_t rename_across_disks = 74;
inline constexpr std::int16_t path_file_access_error = 75;
inline constexpr std::int16_t path_not_found = 76;
inline constexpr std::int16_t memory_control_failure = 241;
inline constexpr std::int16_t internal_inconsistency = 242;
}  // namespace errors

// Errors from this number up always stop the program, whatever the mode.
inline constexpr std::int16_t first_fatal_error = errors::memory_control_failure;

// Raised by every failing support operation. In the default mode, or for a fatal number, or
// inside an error, or outside any step, it shows "Error N at pgm-ctr: L" and stops the program;
// otherwise it abandons the current step.
[[noreturn]] void runtime_error(std::int16_t number, const Site& site);

// The fixed positive number of a call site.
std::uint32_t location_of(const Site& site);

// A trapped numeric condition: the number replaces that of the next run-time error.
void set_pending_numeric_error(std::int16_t number);

}  // namespace ploven
