// The command lines whose tail the command-line tests check, natively and under wine.
#pragma once

#include <string_view>

namespace ploven::testing {

struct CommandLineCase {
  std::string_view command_line, want;
};

inline constexpr CommandLineCase kCommandLineCases[] = {
    {"", ""},
    {"PLOVCHK", ""},
    {"PLOVCHK S", " S"},
    {"PLOVCHK  s ", "  s "},
    {"PLOVCHK\tS", "\tS"},
    {"PLOVCHK.EXE/S", ""},  // a slash belongs to the name, as Windows parses it
    {"C:\\DOORS\\PLOVCHK.EXE \"S \" 1", " \"S \" 1"},
    // A quoted name ends at its closing quote, blanks and all, with no escapes inside.
    {"\"C:\\BBS DOORS\\PLOVCHK.EXE\" S", " S"},
    {"\"C:\\DOORS\\\"S", "S"},
    {"\"C:\\DOORS\\PLOVCHK.EXE\"", ""},
    {"\"PLOVCHK S", ""},  // no closing quote: all of it is the name
    {"\"\" S", " S"},
};

}  // namespace ploven::testing
