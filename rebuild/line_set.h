// A set of distinct texts for the register's many short lines. A line of digits alone (a
// telephone number) is kept as its code in a flat table, so that a look-up reads one slot; any
// other line in a compact table whose eight-byte slot leads, only when its tag matches, to the
// text's bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rebuild/code_set.h"
#include "rebuild/number_code.h"
#include "rebuild/prefetch_ring.h"

namespace ploven {

// A text with what its look-ups take, worked out once: its hash, and its code when it is a
// number, so that a caller who looks one text up more than once, or in more than one set, works
// them out once.
struct LineKey {
  std::string_view text;
  std::uint64_t hash = 0;
  std::uint64_t code = 0;  // 0: the text is no number
};

class LineSet {
 public:
  // Inline: worked out for every log line.
  static LineKey key_of(std::string_view line) {
    const std::uint64_t code = number_code(line);
    if (code != 0) return key_of_number(line, code);
    return {line, text_hash(line), 0};
  }
  // The key of a number whose code is known already.
  static LineKey key_of_number(std::string_view line, std::uint64_t code) {
    return {line, CodeSet::hash_of(code), code};
  }

  bool contains(const LineKey& key) const {
    if (key.code == 0) return contains_text(key);
    settle();
    return numbers_.contains(key.code, key.hash);
  }
  bool contains(std::string_view line) const { return contains(key_of(line)); }

  // Adds the text when the set does not hold it yet; true when it was added. A text is at most
  // max_line_length bytes long.
  bool insert(const LineKey& key) {
    if (key.code == 0) return insert_text(key);
    settle();
    return numbers_.insert(key.code, key.hash);
  }
  bool insert(std::string_view line) { return insert(key_of(line)); }

  // Adds the text as insert does, but without saying whether it was new: the look-up of a
  // number may wait for the next few adds, so that their slots are fetched from memory
  // together. Every other member takes the waiting ones in first.
  void add(const LineKey& key);

  // Asks for the slot of a number to be fetched from memory, for a look-up soon after. (Asked
  // for another text too, to no use but no harm: a test around it lets the compiler drop it.)
  void prefetch(const LineKey& key) const { numbers_.prefetch(key.hash); }

  std::size_t size() const;

  // Makes room for `count` numbers, so that the set need not grow on the way to them.
  void reserve_numbers(std::size_t count) { numbers_.reserve(count); }

  static constexpr std::size_t max_line_length = 0xFFFF;

 private:
  // A slot of the texts' table is 0 when unused, else the 24-bit tag of its text's hash above
  // the 40-bit place of the text's bytes plus one.
  using Slot = std::uint64_t;

  struct Waiting {
    std::uint64_t code;
    std::uint64_t hash;
  };

  // Inserts the numbers that add left waiting.
  void settle() const {
    if (!waiting_.empty()) settle_waiting();
  }
  void settle_waiting() const;
  bool contains_text(const LineKey& key) const;

  static std::uint64_t text_hash(std::string_view line);
  std::string_view text_at(std::uint64_t place) const;
  // The slot that holds `line`, or the unused slot where it belongs.
  std::size_t find_slot(std::string_view line, std::uint64_t hash) const;
  bool insert_text(const LineKey& key);
  void grow();

  // The lines of digits alone, and those that add left waiting (in the order added).
  mutable CodeSet numbers_;
  mutable PrefetchRing<Waiting> waiting_;

  // The other texts one after the other, each after its length in two bytes, in chunks that
  // are never moved once filled; no text spans two chunks.
  std::vector<std::string> chunks_;
  std::vector<Slot> slots_ = std::vector<Slot>(std::size_t{1} << initial_bits);
  int bits_ = initial_bits;  // slots_ has 2^bits_ slots, at most half of them used
  std::size_t count_ = 0;

  static constexpr int initial_bits = 10;
};

}  // namespace ploven
