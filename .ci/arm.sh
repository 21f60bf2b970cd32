#!/usr/bin/env bash
# CI for ARM boards: cross-builds the static programs for 64-bit (aarch64) and 32-bit (armhf)
# ARM Linux, checks that the numbers give the same bits there as here (number_digest), and runs
# the end-to-end scenarios of the native test build against each under qemu-user, as the
# Windows scenarios run under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

. .ci/lib.sh
need=($(build_needs) $(cross_needs))
need_packages "${need[@]}"

echo "== native test build (the scenarios start the programs)"
[ -f build/release/CMakeCache.txt ] || cmake --preset release
cmake --build --preset release -j "$(jobs)"
cmake --build --preset release -j "$(jobs)" --target number_digest
# The numbers' results on this x86 host, whose x87 the differential test compares them with.
operands=200000
build/release/number_digest $operands | tee build/release/number_digest.txt

# Every scenario suite that starts the programs: the door's tables (DoorScenario,
# FaultScenario, HostileData), the doors on several nodes at once, the doors killed at many
# points, the stress runs, and vornaq's scenarios.
scenarios='^([A-Za-z]+/(DoorScenario|FaultScenario|HostileData|DropFileUnderKill|Stress)\.'
scenarios+='|VornaqTest\.|StressRebuild\.)'
# The tests that hold vornaq at its calls, traced by the test itself: a native program only.
held='^VornaqTest\.(DoorsAppendingMeanwhile|DoorsRegisteringBetweenTheBatches)'

for target in aarch64:qemu-aarch64 armhf:qemu-arm; do
  preset=${target%%:*}
  emulator=${target#*:}
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(jobs)"
  cmake --build --preset "$preset" -j "$(jobs)" --target number_digest
  for program in plovchk vornaq; do
    if readelf -d "build/$preset/$program" | grep -q NEEDED; then
      echo "build/$preset/$program is not static" >&2
      exit 1
    fi
  done

  echo "== numbers on $preset under $emulator: the same digests as on this host"
  "$emulator" "build/$preset/number_digest" $operands | tee "build/$preset/number_digest.txt"
  diff build/release/number_digest.txt "build/$preset/number_digest.txt"

  # The number tables (every value written out as its bits, no x87 needed) on the board's own
  # arithmetic: built with GoogleTest from its source, as the cross build has no other tests.
  echo "== number tables on $preset under $emulator"
  cmake --preset "$preset" -DPLOVEN_NUMBER_TABLES=ON >/dev/null
  cmake --build --preset "$preset" --target number_tables
  for table in "build/$preset/number-tables/"*_test; do
    "$emulator" "$table" --gtest_brief=1
  done

  echo "== scenarios on $preset under $emulator"
  start=$(date +%s)
  PLOVEN_PLOVCHK=$root/build/$preset/plovchk \
  PLOVEN_VORNAQ=$root/build/$preset/vornaq \
  PLOVEN_RUN_UNDER=$emulator \
    ctest --preset release -j "$(jobs)" -R "$scenarios" -E "$held" --no-tests=error
  echo "== $preset scenarios took $(($(date +%s) - start)) s"
done
