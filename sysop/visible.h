// How the bytes of a board's files are shown: to the sysop with blanks and control codes made
// visible, and in JSON one code point per byte.
#pragma once

#include <string>
#include <string_view>

namespace ploven::sysop {

// A blank as a middle dot, a control code as ^ and its letter (code 1 is ^A, DEL is ^?), a
// byte from 128 up as \xNN; every other byte as it is.
std::string visible(std::string_view bytes);

// The same in double quotes, for a message that shows a value.
std::string shown(std::string_view bytes);

// A value for a script's standard output: its bytes as they are for a file or a pipe, which asked
// for them, but shown visible on a terminal, or wherever `visible_asked`: caller text never
// reaches a terminal raw.
std::string for_standard_output(std::string_view bytes, bool visible_asked);

// The bytes as UTF-8 text with each byte the code point of its value (0 to 255), so that a
// JSON reader gets every byte back.
std::string code_points(std::string_view bytes);

// The bytes that code_points gave `text` for; false when `text` holds a code point over 255 or
// is no UTF-8.
bool bytes_of_code_points(std::string_view text, std::string& bytes);

}  // namespace ploven::sysop
