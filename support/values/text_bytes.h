// The bytes that the DOS text-file rules give a meaning.
#pragma once

namespace ploven::text_bytes {

inline constexpr int tab = 9;
inline constexpr int lf = 10;
inline constexpr int cr = 13;
inline constexpr int ctrl_z = 26;  // ends a text file for reading
inline constexpr int blank = 32;
inline constexpr int comma = 44;
inline constexpr int end_of_data = -1;  // no byte: the physical end of the file

}  // namespace ploven::text_bytes
