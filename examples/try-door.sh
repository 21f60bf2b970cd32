#!/usr/bin/env bash
# Runs the door for the caller on node 1 of the example board, on a scratch copy of the board,
# and shows what the call changed. The copy is kept, so a second run meets a verified caller;
# --fresh starts again from the example.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
board="$top/build/example-board"

# The build preset builds the programs, and the tests too where GoogleTest is installed; the
# first build takes one to three minutes, and its messages go to a log that is shown when it
# fails.
echo "Building the programs (cmake --workflow --preset build; log in build/try-door-build.log)..."
mkdir -p "$top/build"
if ! (cd "$top" && cmake --workflow --preset build) >"$top/build/try-door-build.log" 2>&1; then
  tail -n 30 "$top/build/try-door-build.log" >&2
  echo "The build failed; see build/try-door-build.log." >&2
  exit 1
fi
echo "Built."
if [ "${1:-}" = "--fresh" ] || [ ! -d "$board" ]; then
  rm -rf "$board"
  cp -r "$top/examples/bbs" "$board"
fi

before=$(mktemp -d)
trap 'rm -rf "$before"' EXIT
cp -r "$board/." "$before"

cd "$board"
set +e
TASK=1 "$top/build/release/plovchk"
code=$?
set -e

case $code in
  0) meaning="no match: the caller-ID number differs from the drop file's data phone number" ;;
  90) meaning="already verified: the number was in the register; nothing changed" ;;
  100) meaning="newly verified: registered, logged, and DOOR.SYS raised" ;;
  *) meaning="unexpected" ;;
esac
echo "Board:     $board"
echo "Caller:    $(head -c 200 CALLERID/DERIZ1.BAT | head -n 1 | tr -d '\r')"
echo "Exit code: $code ($meaning)"

show_new_lines() {  # the lines a file gained, with code 1 shown as ^A
  local name=$1
  if cmp -s "$before/$name" "$name"; then
    echo "  (unchanged)"
  else
    tail -c +"$(($(stat -c %s "$before/$name") + 1))" "$name" | tr -d '\r' | sed 's/\x01/^A/g; s/^/  + /'
  fi
}
echo "DOOR.SYS:"
if cmp -s "$before/NODE1/DOOR.SYS" NODE1/DOOR.SYS; then
  echo "  (unchanged)"
else
  { diff <(tr -d '\r' <"$before/NODE1/DOOR.SYS") <(tr -d '\r' <NODE1/DOOR.SYS) || true; } |
    awk '/^[0-9]/ { split($0, at, /[acd]/); line = at[1] } /^</ { print "  line " line " was " substr($0, 3) } /^>/ { print "  line " line " now " substr($0, 3) }'
  echo "  (line 19 gets the minutes left plus the bonus, line 6 of PLOVEN.CFG, but never more than"
  echo "  the node's time limit, field 4 of the caller line, less the minutes the node's time"
  echo "  record NWORK/DOORS.TMP says are used: so it can fall; on the example board 45 + 30 = 75"
  echo "  is capped at 60 - 20 = 40)"
fi
echo "Register DATA/MWORK/PLOVEN.DAT:"
show_new_lines DATA/MWORK/PLOVEN.DAT
echo "Call log LOGS/PLOVEN.LOG:"
show_new_lines LOGS/PLOVEN.LOG
