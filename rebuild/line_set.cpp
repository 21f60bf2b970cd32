// The set of texts: the numbers' codes apart; open addressing over eight-byte slots for the
// others, their texts in fixed chunks.
#include "rebuild/line_set.h"

#include <cstring>
#include <functional>
#include <utility>

namespace ploven {
namespace {

constexpr int place_bits = 40;
constexpr std::uint64_t place_mask = (std::uint64_t{1} << place_bits) - 1;
constexpr int chunk_bits = 20;  // a chunk of 1 MiB holds many texts of the longest kind
constexpr std::size_t chunk_size = std::size_t{1} << chunk_bits;
constexpr std::size_t length_bytes = 2;

// Spreads a hash of any quality over all 64 bits: the slot index takes the top bits.
std::uint64_t mixed(std::uint64_t hash) { return hash * 0x9E3779B97F4A7C15u; }

std::uint64_t tag_of(std::uint64_t hash) { return (mixed(hash) & 0xFFFFFF) << place_bits; }

}  // namespace

std::uint64_t LineSet::text_hash(std::string_view line) {
  return std::hash<std::string_view>{}(line);
}

void LineSet::settle_waiting() const {
  waiting_.pass_all([this](const Waiting& number) { numbers_.insert(number.code, number.hash); });
}

void LineSet::add(const LineKey& key) {
  if (key.code == 0) {
    insert_text(key);
    return;
  }
  waiting_.next() = {key.code, key.hash};
  waiting_.hold([this](const Waiting& number) { numbers_.prefetch(number.hash); },
                [this](const Waiting& number) { numbers_.insert(number.code, number.hash); });
}

std::size_t LineSet::size() const {
  settle();
  return numbers_.size() + count_;
}

std::string_view LineSet::text_at(std::uint64_t place) const {
  const std::string& chunk = chunks_[place >> chunk_bits];
  const char* at = chunk.data() + (place & (chunk_size - 1));
  const std::size_t length = static_cast<unsigned char>(at[0]) |
                             static_cast<std::size_t>(static_cast<unsigned char>(at[1])) << 8;
  return {at + length_bytes, length};
}

std::size_t LineSet::find_slot(std::string_view line, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const std::uint64_t tag = tag_of(hash);
  for (std::size_t i = static_cast<std::size_t>(mixed(hash) >> (64 - bits_));; i = (i + 1) & mask) {
    const Slot slot = slots_[i];
    if (slot == 0 || ((slot & ~place_mask) == tag && text_at((slot & place_mask) - 1) == line))
      return i;
  }
}

bool LineSet::contains_text(const LineKey& key) const {
  return slots_[find_slot(key.text, key.hash)] != 0;
}

bool LineSet::insert_text(const LineKey& key) {
  const std::string_view line = key.text;
  const std::uint64_t hash = key.hash;
  Slot& slot = slots_[find_slot(line, hash)];
  if (slot != 0) return false;
  const std::size_t needed = length_bytes + line.size();
  if (chunks_.empty() || chunks_.back().size() + needed > chunk_size) {
    chunks_.emplace_back();
    chunks_.back().reserve(chunk_size);
  }
  std::string& chunk = chunks_.back();
  const std::uint64_t place = ((chunks_.size() - 1) << chunk_bits) | chunk.size();
  chunk.push_back(static_cast<char>(line.size() & 0xFF));
  chunk.push_back(static_cast<char>(line.size() >> 8));
  chunk.append(line);
  slot = tag_of(hash) | (place + 1);
  if (++count_ * 2 > slots_.size()) grow();
  return true;
}

void LineSet::grow() {
  const std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.size() * 2));
  ++bits_;
  const std::size_t mask = slots_.size() - 1;
  for (const Slot slot : old) {
    if (slot == 0) continue;
    const std::uint64_t hash = key_of(text_at((slot & place_mask) - 1)).hash;
    std::size_t i = static_cast<std::size_t>(mixed(hash) >> (64 - bits_));
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

}  // namespace ploven
