// A set of distinct texts for the register's many short lines: compact, and a look-up that
// touches one slot of eight bytes and, only when the slot's tag matches, the text it names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ploven {

class LineSet {
 public:
  // The hash that the look-ups take, so that a caller who looks one text up more than once, or
  // in more than one set, computes it once.
  static std::uint64_t hash_of(std::string_view line);

  bool contains(std::string_view line, std::uint64_t hash) const;
  bool contains(std::string_view line) const { return contains(line, hash_of(line)); }

  // Adds the text when the set does not hold it yet; true when it was added. A text is at most
  // max_line_length bytes long.
  bool insert(std::string_view line, std::uint64_t hash);
  bool insert(std::string_view line) { return insert(line, hash_of(line)); }

  std::size_t size() const { return count_; }

  static constexpr std::size_t max_line_length = 0xFFFF;

 private:
  // A slot is 0 when unused, else the 24-bit tag of its text's hash above the 40-bit place of
  // the text's bytes plus one.
  using Slot = std::uint64_t;

  std::string_view text_at(std::uint64_t place) const;
  // The slot that holds `line`, or the unused slot where it belongs.
  std::size_t find_slot(std::string_view line, std::uint64_t hash) const;
  void grow();

  // The texts one after the other, each after its length in two bytes, in chunks that are never
  // moved once filled; no text spans two chunks.
  std::vector<std::string> chunks_;
  std::vector<Slot> slots_ = std::vector<Slot>(std::size_t{1} << initial_bits);
  int bits_ = initial_bits;  // slots_ has 2^bits_ slots, at most half of them used
  std::size_t count_ = 0;

  static constexpr int initial_bits = 10;
};

}  // namespace ploven
