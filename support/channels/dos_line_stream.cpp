// Reading a text file's lines a block at a time.
#include "support/channels/dos_line_stream.h"

#include <algorithm>
#include <cstring>

namespace ploven {
namespace {

constexpr std::size_t block_size = 64 * 1024;

// Where the lines of `bytes` that are sure to be whole end: after the last CR that is not the
// last byte (which an LF may follow in the next block), and its LF; 0 when there is none.
std::size_t whole_lines_end(std::string_view bytes) {
  if (bytes.size() < 2) return 0;
  const std::size_t cr = bytes.find_last_of('\r', bytes.size() - 2);
  if (cr == std::string_view::npos) return 0;
  return cr + 1 + (bytes[cr + 1] == '\n' ? 1 : 0);
}

}  // namespace

DosLineBlocks::DosLineBlocks(host::File& file, std::uint64_t from, std::size_t max_length)
    : file_(file),
      base_(from),
      max_length_(max_length),
      buffer_(std::make_unique_for_overwrite<char[]>(max_length + 1 + block_size)) {}

bool DosLineBlocks::next(std::string_view& lines, std::uint64_t& base, LineStreamEnd& end) {
  if (last_) {
    end.reason = size_ > cut_ && buffer_[cut_] == '\x1a' ? LineStreamEnd::Reason::ctrl_z
                                                         : LineStreamEnd::Reason::end_of_file;
    end.at = base_ + cut_;
    return false;
  }
  std::memmove(buffer_.get(), buffer_.get() + cut_, size_ - cut_);
  size_ -= cut_;
  base_ += cut_;
  // No CR in what is left but perhaps its last byte: a line at least this long.
  if (size_ > max_length_ + 1) {
    end.reason = LineStreamEnd::Reason::too_long;
    end.at = base_;
    return false;
  }
  std::size_t got = 0;
  end.error =
      host::read_file_at(file_, base_ + size_,
                         {reinterpret_cast<std::uint8_t*>(buffer_.get() + size_), block_size}, got);
  if (end.error != DosError::none) {
    end.reason = LineStreamEnd::Reason::read_failed;
    end.at = base_ + size_;
    return false;
  }
  size_ += got;
  const std::string_view bytes(buffer_.get(), size_);
  const std::size_t ctrl_z = bytes.find('\x1a');
  last_ = got < block_size || ctrl_z != std::string_view::npos;
  cut_ = last_ ? std::min(ctrl_z, bytes.size()) : whole_lines_end(bytes);
  lines = bytes.substr(0, cut_);
  base = base_;
  return true;
}

}  // namespace ploven
