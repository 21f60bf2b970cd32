# The register rebuild as a plain awk program, the benchmark's yardstick: the register is read
# into a table once, and each call-log line's key (its first 12 bytes without dashes and
# without blanks at both ends) is appended to the register when the table lacks it.
# usage: awk -f rebuild_reference.awk CALL-LOG   (in the directory of PLOVEN.DAT)
BEGIN {
  RS = "\r\n"
  ORS = "\r\n"
  register = "PLOVEN.DAT"
  while ((getline line < register) > 0) held[line] = 1
  close(register)
}
{
  key = substr($0, 1, 12)
  gsub(/-/, "", key)
  sub(/^ +/, "", key)
  sub(/ +$/, "", key)
  if (!(key in held)) {
    held[key] = 1
    print key >> register
  }
}
