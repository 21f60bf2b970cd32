// The library's numbers on the host it runs on, summed up: every operation over the same
// pseudo-random operands as on any other host, one digest of all results and flags per
// operation. Two hosts that print the same digests give the same bits; on an x86 host the
// differential test shows that these bits are the x87's. Usage: number_digest [OPERANDS].
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "support/run/process_frame.h"
#include "support/values/decimal.h"
#include "support/values/extended.h"
#include "support/values/number.h"
#include "tests/extended_operands.h"

namespace ploven {
namespace {

using namespace operands;

// FNV-1a over the bytes of every result.
struct Digest {
  std::uint64_t hash = 14695981039346656037u;
  void add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211u;
  }
  void add(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) add(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void add(std::uint8_t v) { add(&v, 1); }
  void add(Extended x) {
    add(x.significand);
    add(static_cast<std::uint64_t>(x.sign_exponent));
  }
  void add(const ExtendedResult& r) {
    add(r.value);
    add(static_cast<std::uint64_t>(r.flags));
  }
  void add(const std::string& s) {
    add(static_cast<std::uint64_t>(s.size()));
    add(s.data(), s.size());
  }
};

using Binary = ExtendedResult (*)(Extended, Extended);

std::function<void(Random&, Digest&)> binary(Binary operation) {
  return [operation](Random& r, Digest& d) {
    const Extended a = operand(r), b = partner(r, a);
    d.add(operation(a, b));
  };
}

void comparison(Random& r, Digest& d) {
  const Extended a = operand(r), b = r.chance(20) ? a : partner(r, a);
  for (const bool signalling : {true, false}) {
    const Comparison c = compare(a, b, signalling);
    d.add(static_cast<std::uint64_t>(c.order));
    d.add(static_cast<std::uint64_t>(c.flags));
  }
}

void integers(Random& r, Digest& d) {
  const std::uint64_t bits = r.next() >> r.below(64);
  d.add(extended_from_int64(static_cast<std::int64_t>(r.chance(50) ? bits : ~bits + 1)));
  d.add(extended_from_uint64(bits));
  const Extended a = integral_operand(r);
  d.add(round_to_integral(a));
  const IntegerResult i = to_int64(a);
  d.add(static_cast<std::uint64_t>(i.value));
  d.add(static_cast<std::uint64_t>(i.flags));
}

void texts(Random& r, Digest& d) {
  const Number x = text_to_number(random_text(r));
  d.add(x.bits);
  const ExtendedClass c = classify(x.bits);
  if (c == ExtendedClass::normal || c == ExtendedClass::subnormal) {
    const DecimalDigits digits = decimal_digits(x.bits, 18);
    d.add(digits.digits);
    d.add(static_cast<std::uint64_t>(digits.exponent));
    d.add(number_to_text(x, 7));
    d.add(number_to_text(x, 15));
  }
}

}  // namespace
}  // namespace ploven

int main(int argc, char** argv) {
  using namespace ploven;
  const std::uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
  reset_process_frame();
  const struct {
    const char* name;
    std::function<void(Random&, Digest&)> check;
  } operations[] = {
      {"add", binary(add)},       {"subtract", binary(subtract)}, {"multiply", binary(multiply)},
      {"divide", binary(divide)}, {"compare", comparison},        {"integers", integers},
      {"texts", texts},
  };
  std::uint64_t seed = 1;
  for (const auto& op : operations) {
    Random r{seed++};
    Digest d;
    for (std::uint64_t i = 0; i < count; ++i) op.check(r, d);
    std::printf("%-10s %llu operands, digest %016llx\n", op.name,
                static_cast<unsigned long long>(count), static_cast<unsigned long long>(d.hash));
  }
  return 0;
}
