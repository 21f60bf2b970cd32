# The register rebuild as a plain awk program, the benchmark's yardstick: the register is read
# into a table once, and each call-log line's key is appended to the register when the table
# lacks it. The key is the telephone field (the text before the first blank, code 1, blank; the
# whole line when it has none) without its dashes and without blanks at both ends; a key without
# a digit adds nothing. A register whose last line has no line end gets one before the first key.
# usage: awk -f rebuild_reference.awk CALL-LOG   (in the directory of PLOVEN.DAT)
BEGIN {
  RS = "\r\n"
  ORS = "\r\n"
  register = "PLOVEN.DAT"
  read = 0
  while ((getline line < register) > 0) {
    held[line] = 1
    read += length(line) + 2
  }
  close(register)
  ("wc -c < " register) | getline size
  unended = (size + 0 == read - 2)
}
{
  at = index($0, " \001 ")
  key = at ? substr($0, 1, at - 1) : $0
  gsub(/-/, "", key)
  sub(/^ +/, "", key)
  sub(/ +$/, "", key)
  if (key !~ /[0-9]/) next
  if (!(key in held)) {
    held[key] = 1
    if (unended) {
      printf "\r\n" >> register
      unended = 0
    }
    print key >> register
  }
}
