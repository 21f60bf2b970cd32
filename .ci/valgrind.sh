#!/usr/bin/env bash
# The end-to-end scenarios of the door and of vornaq with every program they start run under
# valgrind's memcheck (PLOVEN_RUN_UNDER, which the tests' run helpers put in front of the
# program). A memcheck report makes the program exit 99 and write on standard error, which the
# scenario's checks of the exit code and of the console catch.
set -euo pipefail
cd "$(dirname "$0")/.."

. .ci/lib.sh
need=($(build_needs) $(valgrind_needs))
need_packages "${need[@]}"

echo "== building (release)"
# A release tree that is there is built on, not configured again: .ci/run may be running other
# stages in it meanwhile.
[ -f build/release/CMakeCache.txt ] || cmake --preset release >/dev/null
cmake --build --preset release -j "$(jobs)"

# The tests labelled scenario: the door's tables (ordinary boards, faults, hostile data), the
# doors on several nodes at once, and vornaq's scenarios. Left out are the reliability runs,
# which kill doors at many points or start hundreds of them: they pass under valgrind too, but
# take five minutes more.
export PLOVEN_RUN_UNDER="valgrind --error-exitcode=99 --leak-check=full -q"
echo "== scenarios under: $PLOVEN_RUN_UNDER"
start=$(date +%s)
ctest --preset release -j "$(jobs)" -L '^scenario$' --no-tests=error --timeout 900
echo "== valgrind scenarios took $(($(date +%s) - start)) s"
