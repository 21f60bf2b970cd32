#!/usr/bin/env bash
# The end-to-end scenarios of the door and of vornaq with every program they start run under
# valgrind's memcheck (PLOVEN_RUN_UNDER, which the tests' run helpers put in front of the
# program). A memcheck report makes the program exit 99 and write on standard error, which the
# scenario's checks of the exit code and of the console catch.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
command -v valgrind >/dev/null || need+=(valgrind)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${need[@]}"
fi

echo "== building (release)"
cmake --preset release >/dev/null
cmake --build --preset release

# The scenario suites that start the programs: the door's tables (DoorScenario, FaultScenario,
# HostileData), the doors on several nodes at once, and vornaq's scenarios. Left out are the
# runs that kill doors at many points or start hundreds of them (DropFileUnderKill, Stress,
# StressRebuild): they pass under valgrind too, but take five minutes more.
scenarios='^([A-Za-z]+/(DoorScenario|FaultScenario|HostileData)\.|DoorsOnSeveralNodes\.|VornaqTest\.)'
export PLOVEN_RUN_UNDER="valgrind --error-exitcode=99 --leak-check=full -q"
echo "== scenarios under: $PLOVEN_RUN_UNDER"
start=$(date +%s)
ctest --preset release -R "$scenarios" --no-tests=error --timeout 900
echo "== valgrind scenarios took $(($(date +%s) - start)) s"
