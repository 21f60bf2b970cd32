#!/usr/bin/env bash
# CI for Windows boards: cross-builds plovchk.exe and vornaq.exe with mingw-w64 and runs the
# end-to-end scenarios of the native test build against them under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

need=()
command -v x86_64-w64-mingw32-g++ >/dev/null || need+=(g++-mingw-w64-x86-64)
command -v wine >/dev/null || need+=(wine wine64)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${need[@]}"
fi

echo "== Windows build"
cmake --preset windows
cmake --build --preset windows

echo "== native test build (the scenarios start the programs)"
[ -f build/release/CMakeCache.txt ] || cmake --preset release
cmake --build --preset release

echo "== wine prefix"
export WINEPREFIX=$root/build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer on first start
[ -f "$WINEPREFIX/system.reg" ] || wine wineboot --init >/dev/null 2>&1 || true
# One wineserver for the whole run: each start of a program then takes a fraction of a second.
# It may already be running for this prefix; only one that this script started is stopped.
if wineserver -p; then
  trap 'wineserver -k || true' EXIT
fi

# Scenarios that cannot hold under Windows semantics:
# - tail_blank_s_empties_task: the scenarios pass the tail as argument words; wine puts a word
#   with blanks in quotes on the Windows command line, and the door sees the tail as typed,
#   quotes included, so ' s' arrives as '" s"'.
# - DoorsAppendingMeanwhile...: its appending doors are native Linux processes locking with
#   open-file-description locks while vornaq.exe locks through wine; wine's byte-range locks do
#   not exclude those reliably (about one run in three loses a line). Doors that are all
#   Windows programs are covered by DoorsOnSeveralNodes. RegisterRemoval.DoorsAppending...
#   mixes the same two kinds of lock (the native ploven beside doors under wine).
# - ExplainPredicts...: its stand-in door is a native program that runs the native ploven and
#   door; the DoorScenario runs here are the Windows door's.
excluded='tail_blank_s_empties_task|VornaqTest\.DoorsAppendingMeanwhileLoseNothingAndBreakNoLine'
excluded+='|RegisterRemoval\.DoorsAppending|ExplainPredicts'

# A program start under wine fails now and then for wine's own reasons (about one run of the
# 150-case vornaq model test in four, never natively): a failing scenario gets one more try.
echo "== scenarios under wine"
PLOVEN_PLOVCHK=$root/build/windows/plovchk.exe \
PLOVEN_VORNAQ=$root/build/windows/vornaq.exe \
PLOVEN_RUN_UNDER="env WINEPREFIX=$WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES=$WINEDLLOVERRIDES wine" \
  ctest --preset release -R 'Door|Vornaq' -E "$excluded" --repeat until-pass:2
