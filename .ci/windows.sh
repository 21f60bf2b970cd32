#!/usr/bin/env bash
# CI for Windows boards: cross-builds plovchk.exe and vornaq.exe with mingw-w64, runs the
# Windows host's unit test under wine, and the end-to-end scenarios of the native test build
# against the programs under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

. .ci/lib.sh
need=($(build_needs) $(windows_needs))
need_packages "${need[@]}"

echo "== Windows build"
cmake --preset windows
cmake --build --preset windows -j "$(jobs)"

echo "== native test build (the scenarios start the programs)"
[ -f build/release/CMakeCache.txt ] || cmake --preset release
cmake --build --preset release -j "$(jobs)"

echo "== wine prefix"
export WINEPREFIX=$root/build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer on first start
[ -f "$WINEPREFIX/system.reg" ] || wine wineboot --init >/dev/null 2>&1 || true
# One wineserver for the whole run: each start of a program then takes a fraction of a second.
# Without it each program starts a server of its own that ends with it, and a program that
# starts while the last one's server is ending fails ("wine client error:0: recvmsg: Connection
# reset by peer"). So a server that wineboot or an earlier run left in this prefix (the build
# tree's own) is stopped and waited for, and then the one that stays is started.
wineserver -k 2>/dev/null || true
wineserver -w
wineserver -p
trap 'wineserver -k || true' EXIT

echo "== the Windows host's unit test under wine"
scratch=$(mktemp -d)
(cd "$scratch" && wine "$root/build/windows/windows_host_test.exe" S 1)
rm -rf "$scratch"

# The tests labelled wine: the scenarios that hold under Windows semantics (tests/CMakeLists.txt
# says which do not, and why). Each runs once: a failure fails the run.
echo "== scenarios under wine"
PLOVEN_PLOVCHK=$root/build/windows/plovchk.exe \
PLOVEN_VORNAQ=$root/build/windows/vornaq.exe \
PLOVEN_RUN_UNDER="env WINEPREFIX=$WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES=$WINEDLLOVERRIDES wine" \
  ctest --preset release -j "$(jobs)" -L '^wine$' --no-tests=error
