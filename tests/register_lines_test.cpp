// The sysop's reading of the register and the call log: a line that a kill cut at a page
// boundary is none of their lines, as for the door, and a rewrite of the register drops it.
#include "sysop/register_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ploven::sysop {
namespace {

std::vector<std::string> texts(const TextLines& lines) {
  std::vector<std::string> result;
  for (const TextLine& line : lines.lines) result.push_back(line.text);
  return result;
}

// Register lines to 4096 bytes less `tail`, then `tail`.
std::string page_of_lines(const std::string& tail) {
  std::string bytes;
  for (int i = 0; bytes.size() + 12 <= 4096 - tail.size(); ++i)
    bytes += std::to_string(5550000000 + i) + "\r\n";
  bytes += std::string(4096 - tail.size() - bytes.size() - 2, ' ') + "\r\n";
  return bytes + tail;
}

TEST(AppendedLines, LeaveOutALineCutAtAPageBoundary) {
  const std::string cut = page_of_lines("55500");
  const std::string whole = cut.substr(0, 4096 - 5);
  EXPECT_EQ(texts(appended_lines(cut)), texts(text_lines(whole)));
  // A configuration file is no file of appended lines: its unended last line stays.
  EXPECT_EQ(texts(text_lines(cut)).back(), "55500");
  // Off a page boundary the unended last line is one that an editor left.
  const std::string edited = whole + "5550009999";
  EXPECT_EQ(texts(appended_lines(edited)).back(), "5550009999");

  int removed = 0;
  EXPECT_EQ(without_number(appended_lines(cut), "555-000-0001", removed),
            whole.substr(0, 12) + whole.substr(24));
  EXPECT_EQ(removed, 1);
}

}  // namespace
}  // namespace ploven::sysop
