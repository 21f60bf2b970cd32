// libFuzzer target: read_line, read_number, at_end, search_lines, the lines taken whole from the
// read buffer and the input offsets over arbitrary files, each result compared with a byte-by-byte
// model of the text-file rules.
//
// The input: byte 0 chooses how the file is opened (bit 0: TextInput::accept_unix) and what
// stands in the file before the fuzzed bytes (bits 1-2: nothing, a run of "a", short lines, or
// blanks), so that the fuzzed bytes meet the end of the first 64 KiB input block; byte 1 says
// how many bytes before that end they start; bytes 2 and 3 seed the choice of operations; the
// rest are the fuzzed bytes of the file.
//
// The model: a file with no CR at all, opened with accept_unix, reads as if every LF were
// CR LF; the stream ends at the first Ctrl-Z; CR and one LF after it end a line, a lone LF is
// data; opened without accept_unix, a last line that a killed appender may have cut is left out.
// Every read that succeeds consumes at least one byte of the file, so at_end must be true
// after at most (file size + 2) reads per pass over the file.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "memory_effects.h"
#include "support/channels/textfile.h"
#include "support/run/process_frame.h"
#include "support/run/runtime.h"
#include "tests/x87.h"

namespace {

using namespace ploven;
using fuzzing::escaped;
using fuzzing::finding;

constexpr std::int16_t channel = 1;

struct Model {
  std::string stream;  // the bytes as the DOS rules see them, up to any Ctrl-Z
  // The stream positions of the CRs that stand for nothing in the file (Unix text), in order.
  std::vector<std::size_t> added_crs;
  bool unix_text = false;
  std::size_t at = 0;

  bool at_end() const { return at == stream.size(); }
  int peek() const { return at < stream.size() ? static_cast<unsigned char>(stream[at]) : -1; }
  void line_end() {  // at a CR: it and one LF
    ++at;
    if (peek() == '\n') ++at;
  }
  // The file offset of a stream position: an added CR stands at the offset of its LF.
  std::uint64_t offset(std::size_t position) const {
    return position -
           static_cast<std::size_t>(std::lower_bound(added_crs.begin(), added_crs.end(), position) -
                                    added_crs.begin());
  }
};

// The DOS reading of a file that programs append lines to leaves out a last line that a kill may
// have cut: one not ended by CR LF, right after a CR LF, of at most 16,367 bytes (16,366 and a
// CR), with no LF, no Ctrl-Z and no other CR in it, in a file whose size is a multiple of 4096.
std::string_view without_cut_line(std::string_view file) {
  if (file.empty() || file.size() % 4096 != 0 || file.ends_with("\r\n")) return file;
  const std::size_t cr = file.substr(0, file.size() - 1).rfind('\r');
  if (cr == std::string_view::npos || file[cr + 1] != '\n') return file;
  const std::string_view last = file.substr(cr + 2);
  if (last.size() > 16367 || last.find_first_of("\n\x1a") != std::string_view::npos) return file;
  return file.substr(0, cr + 2);
}

Model model_of(std::string_view file, bool accept_unix) {
  Model model;
  model.unix_text = accept_unix && file.find('\r') == std::string_view::npos;
  if (!accept_unix) file = without_cut_line(file);
  file = file.substr(0, std::min(file.find('\x1a'), file.size()));
  if (!model.unix_text) {
    model.stream = file;
    return model;
  }
  for (std::size_t from = 0; from <= file.size();) {
    const std::size_t lf = std::min(file.find('\n', from), file.size());
    model.stream.append(file.substr(from, lf - from));
    if (lf == file.size()) break;
    model.added_crs.push_back(model.stream.size());
    model.stream += "\r\n";
    from = lf + 1;
  }
  return model;
}

struct LineResult {
  std::int16_t error = 0;
  Text line;
  bool operator==(const LineResult&) const = default;
};

LineResult model_read_line(Model& model) {
  if (model.at_end()) return {62, {}};
  const std::size_t cr = model.stream.find('\r', model.at);
  const std::size_t end = cr == std::string::npos ? model.stream.size() : cr;
  LineResult result{0, model.stream.substr(model.at, end - model.at)};
  model.at = end;
  if (cr != std::string::npos) model.line_end();
  if (result.line.size() > max_text_length) return {15, {}};
  return result;
}

struct NumberResult {
  std::int16_t error = 0;
  Number value = 0;
};

NumberResult model_read_number(Model& model) {
  model.at = std::min(model.stream.find_first_not_of(' ', model.at), model.stream.size());
  if (model.at_end()) return {62, 0};
  std::string field;
  while (field.size() < number_field_limit) {
    const int byte = model.peek();
    if (byte < 0) break;
    if (byte == ',') {
      ++model.at;
      break;
    }
    if (byte == '\r') {
      model.line_end();
      break;
    }
    if (byte == ' ') {
      ++model.at;
      while (model.peek() == ' ' || model.peek() == '\t' || model.peek() == '\n') ++model.at;
      if (model.peek() == ',') {
        ++model.at;
      } else if (model.peek() == '\r') {
        model.line_end();
      }
      break;
    }
    ++model.at;
    if (byte != '\t' && byte != '\n') field += static_cast<char>(byte);
  }
  return {0, text_to_number(field)};
}

LineSearch model_search(Model model, std::string_view wanted) {
  LineSearch search;
  for (LineResult next; (next = model_read_line(model)).error != 62;) {
    if (next.error != 0) continue;  // a line too long for a text is passed over
    search.any_line = true;
    search.last_line = next.line;
    if (next.line == wanted) search.found = true;
  }
  return search;
}

// The error number that `body` raised as a step, or 0.
template <class Body>
std::int16_t error_of(Body&& body) {
  process_frame().error_number = 0;
  return step(body) ? 0 : process_frame().error_number;
}

struct Random {
  std::uint64_t state;
  std::uint32_t next() {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::uint32_t>(state >> 33);
  }
};

// What stands before the fuzzed bytes: `length` bytes of one kind.
std::string filler(int kind, std::size_t length, bool unix_lines) {
  std::string bytes;
  switch (kind) {
    case 1:
      bytes.assign(length, 'a');
      break;
    case 2: {
      // Lines long enough that reading past them is quick, the last one cut anywhere.
      const std::string line = std::string(998, 'L') + (unix_lines ? "\n\n" : "\r\n");
      while (bytes.size() < length) bytes += line;
      bytes.resize(length);
      break;
    }
    case 3:
      bytes.assign(length, ' ');
      break;
    default:
      break;
  }
  return bytes;
}

class Session {
 public:
  Session(std::string file, bool accept_unix)
      : accept_unix_(accept_unix), file_(std::move(file)), model_(model_of(file_, accept_unix)) {}

  void run(Random& random) {
    // The file in memory: no disk per input.
    fuzzing::MemoryEffects files;
    const std::string name = "/IN.TXT";
    files.add_file(name, file_);
    process_frame().context.effects = &files;
    const TextInput mode = accept_unix_ ? TextInput::accept_unix : TextInput::dos;
    if (const auto error = error_of([&] { open_input(channel, name, mode); }); error != 0)
      fail("open_input raised " + std::to_string(error));
    bool unix_text = false;
    error_of([&] { unix_text = reads_unix_text(channel); });
    if (unix_text != model_.unix_text) fail("reads_unix_text is " + std::to_string(unix_text));
    check_offset("after the open");

    struct Mark {
      std::uint64_t offset;
      std::size_t at;
    };
    std::vector<Mark> marks;
    int seeks = 0;
    std::size_t reads = 0;
    auto count_read = [&] {
      if (++reads > (file_.size() + 2) * static_cast<std::size_t>(seeks + 1))
        fail("at_end is still false after " + std::to_string(reads - 1) + " reads");
    };
    while (!check_at_end()) {
      const std::uint32_t choice = random.next();
      switch (choice % 16) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
          count_read();
          check_read_line();
          break;
        case 6:
        case 7:
        case 8:
        case 9:
          count_read();
          check_read_number();
          break;
        case 10:
          check_search(random);
          if (!check_at_end()) fail("at_end is false after search_lines");
          break;
        case 11:
          marks.push_back({model_.offset(model_.at), model_.at});
          break;
        case 12:
          if (!marks.empty() && seeks < 2) {
            const Mark& mark = marks[(choice >> 4) % marks.size()];
            if (const auto error = error_of([&] { seek_input(channel, mark.offset); }); error != 0)
              fail("seek_input raised " + std::to_string(error));
            model_.at = mark.at;
            ++seeks;
            check_offset("after seek_input");
          }
          break;
        case 13:
          check_buffered_lines();
          break;
        default:
          // at_end consumes nothing: the loop test asks again.
          break;
      }
    }
    // At the end every read fails with 62, and the channel stays at the end.
    check_read_line();
    check_read_number();
    if (!check_at_end()) fail("at_end is false after the reads at the end");
    check_search(random);
    if (error_of([&] { close_channel(channel); }) != 0) fail("close_channel failed");
    process_frame().context.effects = &real_effects();
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    const std::string_view end =
        std::string_view(file_).substr(file_.size() - std::min<std::size_t>(file_.size(), 600));
    finding(what + " at stream position " + std::to_string(model_.at) + " of a file of " +
            std::to_string(file_.size()) + " bytes (" +
            (model_.unix_text ? "Unix text" : "DOS text") + ") that ends in " + escaped(end));
  }

  bool check_at_end() {
    bool end = false;
    if (const auto error = error_of([&] { end = at_end(channel); }); error != 0)
      fail("at_end raised " + std::to_string(error));
    if (end != model_.at_end()) fail("at_end is " + std::to_string(end));
    return end;
  }

  void check_offset(const char* when) {
    std::uint64_t offset = 0;
    error_of([&] { offset = input_offset(channel); });
    if (offset != model_.offset(model_.at)) {
      fail(std::string("input_offset ") + when + " is " + std::to_string(offset) + ", not " +
           std::to_string(model_.offset(model_.at)));
    }
  }

  void check_read_line() {
    LineResult got;
    got.error = error_of([&] { got.line = read_line(channel); });
    const LineResult want = model_read_line(model_);
    if (!(got == want)) {
      fail("read_line gave " + escaped(got.line) + " with error " + std::to_string(got.error) +
           ", not " + escaped(want.line) + " with error " + std::to_string(want.error));
    }
    if (got.error == 0) check_offset("after read_line");
  }

  // The lines that lie whole in the read buffer, taken at once: each one as read_line gives it,
  // where the input offsets say it lies.
  void check_buffered_lines() {
    PlacedLineReader reader(channel);
    reader.take_buffered_lines([&](const PlacedLine& line) {
      const std::uint64_t start = model_.offset(model_.at);
      const LineResult want = model_read_line(model_);
      if (want.error != 0 || line.text != want.line || line.start != start ||
          line.end != model_.offset(model_.at)) {
        fail("a buffered line gave " + escaped(line.text) + " at " + std::to_string(line.start) +
             " to " + std::to_string(line.end) + ", not " + escaped(want.line) + " with error " +
             std::to_string(want.error) + " at " + std::to_string(start));
      }
    });
    check_offset("after the buffered lines");
  }

  void check_read_number() {
    NumberResult got;
    got.error = error_of([&] { got.value = read_number(channel); });
    const NumberResult want = model_read_number(model_);
    if (got.error != want.error || (got.error == 0 && !(got.value == want.value))) {
      fail("read_number gave " + std::to_string(static_cast<double>(x87_of(got.value))) +
           " with error " + std::to_string(got.error) + ", not " +
           std::to_string(static_cast<double>(x87_of(want.value))) + " with error " +
           std::to_string(want.error));
    }
    if (got.error == 0) check_offset("after read_number");
  }

  // A line still to come (whole, with an LF in front, or without its last byte), a piece of
  // the file, or nothing.
  Text wanted_line(Random& random) const {
    std::vector<Text> lines;
    Model rest = model_;
    for (LineResult next; (next = model_read_line(rest)).error != 62;)
      if (next.error == 0) lines.push_back(next.line);
    const std::uint32_t choice = random.next();
    const Text line = lines.empty() ? Text() : lines[(choice >> 3) % lines.size()];
    switch (choice % 5) {
      case 0:
        return line;
      case 1:
        return "\n" + line;
      case 2:
        return line.empty() ? line : line.substr(0, line.size() - 1);
      case 3: {
        if (file_.empty()) return {};
        const std::size_t from = random.next() % file_.size();
        return file_.substr(from, random.next() % 24);
      }
      default:
        return {};
    }
  }

  void check_search(Random& random) {
    const Text wanted = wanted_line(random);
    const LineSearch want = model_search(model_, wanted);
    LineSearch got;
    if (const auto error = error_of([&] { got = search_lines(channel, wanted); }); error != 0)
      fail("search_lines raised " + std::to_string(error));
    model_.at = model_.stream.size();
    if (got.found != want.found || got.any_line != want.any_line ||
        (want.any_line && got.last_line != want.last_line)) {
      fail("search_lines for " + escaped(wanted) + " gave found " + std::to_string(got.found) +
           ", any line " + std::to_string(got.any_line) + ", last line " + escaped(got.last_line) +
           "; the lines give found " + std::to_string(want.found) + ", any line " +
           std::to_string(want.any_line) + ", last line " + escaped(want.last_line));
    }
  }

  bool accept_unix_;
  std::string file_;
  Model model_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return -1;
  reset_process_frame();
  continue_on_error();
  const bool accept_unix = (data[0] & 1) != 0;
  const int filler_kind = (data[0] >> 1) & 3;
  const std::string_view fuzzed(reinterpret_cast<const char*>(data + 4), size - 4);
  const bool unix_lines = accept_unix && fuzzed.find('\r') == std::string_view::npos;
  std::string file =
      filler(filler_kind, filler_kind == 0 ? 0 : input_block_size - data[1], unix_lines);
  file += fuzzed;

  Session session(std::move(file), accept_unix);
  Random random{static_cast<std::uint64_t>(data[2] | data[3] << 8) + 1};
  session.run(random);
  reset_process_frame();
  return 0;
}
