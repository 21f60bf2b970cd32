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

# The door and vornaq linked to the C library dynamically, as memcheck needs to watch their heap
# (in a static program it can replace no allocator, and the C library's own start reads as
# errors); otherwise the release build as CI makes it (the ci preset), whose objects a compiler
# cache then holds already.
build=build/valgrind
echo "== building (release, the C library linked dynamically, in $build)"
# valgrind 3.19 runs F_OFD_SETLKW as a call that cannot block, so no signal ends a lock wait at
# its deadline: this build's lock wait tries again every millisecond instead.
cmake --preset ci -B "$build" -DPLOVEN_STATIC_PROGRAMS=OFF -DPLOVEN_POLLED_LOCK_WAIT=ON >/dev/null
cmake --build "$build" -j "$(jobs)"

# The tests labelled scenario: the door's tables (ordinary boards, faults, hostile data), the
# doors on several nodes at once, and vornaq's scenarios. Left out are the reliability runs,
# which kill doors at many points or start hundreds of them: they pass under valgrind too, but
# take five minutes more.
export PLOVEN_RUN_UNDER="valgrind --error-exitcode=99 --leak-check=full -q"
echo "== scenarios under: $PLOVEN_RUN_UNDER"
start=$(date +%s)
ctest --test-dir "$build" -L '^scenario$' -LE mgetty --output-on-failure -j "$(jobs)" \
  --no-tests=error --timeout 900
echo "== valgrind scenarios took $(($(date +%s) - start)) s"
