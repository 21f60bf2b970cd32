// Text values and the operations on their bytes.
#include "support/values/text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ploven {

namespace {

// Besides a to z only these seven letters of code page 437 change; every other byte stays,
// other accented letters included.
constexpr std::array<unsigned char, 256> upper_case_table = [] {
  std::array<unsigned char, 256> table{};
  // Every byte first maps to itself; the assignments after this loop overwrite single entries, so
  // they have to come later.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
  for (int c = 'a'; c <= 'z'; ++c) table[c] = static_cast<unsigned char>(c - 'a' + 'A');
  table[0x84] = 0x8E;  // a with diaeresis
  table[0x94] = 0x99;  // o with diaeresis
  table[0x81] = 0x9A;  // u with diaeresis
  table[0x82] = 0x90;  // e with acute
  table[0xA4] = 0xA5;  // n with tilde
  table[0x86] = 0x8F;  // a with ring
  table[0x87] = 0x80;  // c with cedilla
  return table;
}();

void check_byte_code(std::int16_t code, const Site& site) {
  if (code < 0 || code > 255) runtime_error(errors::bad_argument, site);
}

// Runs before a count is cast to std::size_t: -1 would become the largest size there, and substr
// would take it as "up to the end".
void check_count(std::int16_t count, const Site& site) {
  if (count < 0) runtime_error(errors::bad_argument, site);
}

}  // namespace

// A text of exactly max_text_length bytes passes. The limit lies below 32,767, so lengths and
// 1-based positions within such a text fit std::int16_t.
void check_text_length(std::size_t length, const Site& site) {
  if (length > max_text_length) runtime_error(errors::text_too_long, site);
}

Text concat(std::string_view a, std::string_view b, const Site& site) {
  check_text_length(a.size() + b.size(), site);
  Text result;
  result.reserve(a.size() + b.size());
  result.append(a);
  result.append(b);
  return result;
}

Text concat(std::initializer_list<std::string_view> parts, const Site& site) {
  std::size_t length = 0;
  for (const std::string_view part : parts) length += part.size();
  // Lengths only add up, so one check of the total fails exactly when some step of a chain of
  // joins would.
  check_text_length(length, site);
  Text result;
  result.reserve(length);
  for (const std::string_view part : parts) result.append(part);
  return result;
}

bool equals(std::string_view a, std::string_view b) { return a == b; }

std::int16_t text_length(std::string_view t) { return static_cast<std::int16_t>(t.size()); }

// A start below 1 is an error even for an empty text, while a start past the end gives 0, even
// with an empty pattern. Within the text an empty pattern matches at start itself. For start 3,
// "banana" and "an", the scan begins at offset 2, matches at offset 3 and returns 4.
std::int16_t find_from(std::int16_t start, std::string_view t, std::string_view pattern,
                       const Site& site) {
  if (start < 1) runtime_error(errors::bad_argument, site);
  const auto from = static_cast<std::size_t>(start);
  if (t.empty() || from > t.size()) return 0;
  if (pattern.empty()) return start;
  const std::size_t found = t.find(pattern, from - 1);
  return found == std::string_view::npos ? 0 : static_cast<std::int16_t>(found + 1);
}

Text mid_text(std::string_view t, std::int16_t start, std::int16_t count, const Site& site) {
  check_count(count, site);
  if (start < 1) runtime_error(errors::bad_argument, site);
  const auto from = static_cast<std::size_t>(start) - 1;
  // string_view::substr throws when its offset lies beyond the end, so a start past the text is
  // answered here. A count that reaches too far needs no such test, since substr cuts it: start 5
  // and count 10 in "abcdef" give "ef".
  if (from >= t.size()) return Text{};
  return Text{t.substr(from, static_cast<std::size_t>(count))};
}

Text left_text(std::string_view t, std::int16_t count, const Site& site) {
  check_count(count, site);
  return Text{t.substr(0, static_cast<std::size_t>(count))};
}

Text right_text(std::string_view t, std::int16_t count, const Site& site) {
  check_count(count, site);
  // Without this limit the subtraction below would wrap around for a count above the text's size.
  const std::size_t kept = std::min(t.size(), static_cast<std::size_t>(count));
  return Text{t.substr(t.size() - kept)};
}

bool holds_digit(std::string_view t) {
  return t.find_first_of("0123456789") != std::string_view::npos;
}

// Only the blank (byte 32) is trimmed, so tabs stay; a text of nothing but blanks becomes empty.
Text trim_leading(std::string_view t) {
  const std::size_t first = t.find_first_not_of(' ');
  return first == std::string_view::npos ? Text{} : Text{t.substr(first)};
}

Text trim_trailing(std::string_view t) {
  const std::size_t last = t.find_last_not_of(' ');
  return last == std::string_view::npos ? Text{} : Text{t.substr(0, last + 1)};
}

Text upper_case(std::string_view t) {
  Text result(t);
  // Where char is signed, bytes from 0x80 up are negative; the inner cast keeps the index within 0
  // to 255.
  for (char& c : result) c = static_cast<char>(upper_case_table[static_cast<unsigned char>(c)]);
  return result;
}

void replace_all(Text& target, std::string_view search, std::string_view replacement,
                 const Site& site) {
  // An empty search would match without moving the scan forward, and the counting loop would never
  // end.
  if (search.empty() || target.size() < search.size()) return;

  // Matches never overlap: each scan goes on directly after the bytes it matched.
  std::size_t matches = 0;
  for (std::size_t at = target.find(search); at != Text::npos;
       at = target.find(search, at + search.size())) {
    ++matches;
  }
  if (matches == 0) return;

  // Counted first, so that an overlong result leaves the target as it was.
  const std::size_t new_length =
      target.size() - matches * search.size() + matches * replacement.size();
  check_text_length(new_length, site);

  Text result;
  result.reserve(new_length);
  std::size_t copied = 0;
  // The scan reads the target and never the result, so a replacement that contains the search text
  // is not replaced again: "a" to "aa" doubles each "a" once.
  for (std::size_t at = target.find(search); at != Text::npos; at = target.find(search, copied)) {
    result.append(target, copied, at - copied);
    result.append(replacement);
    copied = at + search.size();
  }
  result.append(target, copied);
  // The target changes only here, so search and replacement may be views into its own bytes.
  target = std::move(result);
}

Text char_text(std::int16_t code, const Site& site) {
  check_byte_code(code, site);
  // Parentheses matter: braces would choose the initializer list and give two bytes, 1 and the
  // code.
  return Text(1, static_cast<char>(code));
}

// A count of 0 gives an empty text, but the code must still lie within 0 to 255.
Text fill_text(std::int16_t count, std::int16_t code, const Site& site) {
  check_count(count, site);
  check_byte_code(code, site);
  check_text_length(static_cast<std::size_t>(count), site);
  return Text(static_cast<std::size_t>(count), static_cast<char>(code));
}

}  // namespace ploven
