#!/usr/bin/env bash
# Fuzzing: builds the libFuzzer targets (fuzz preset) and runs each for a bounded time from its
# seed corpus; any finding fails. FUZZ_SECONDS sets the time per target (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
seconds=${FUZZ_SECONDS:-20}
targets=(number_fuzz textfile_fuzz door_fuzz)

. .ci/lib.sh
need=($(build_needs) $(fuzz_needs))
need_packages "${need[@]}"
compiler=$(fuzz_compiler)

echo "== building the fuzz targets ($compiler)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(jobs)"

# Inputs found in this run go to a scratch corpus; the committed seeds are only read.
runs="$top/build/fuzz/runs"
rm -rf "$runs"
failed=()
declare -A executions
for target in "${targets[@]}"; do
  mkdir -p "$runs/$target/corpus"
  echo "== $target for ${seconds} s"
  set +e
  (cd "$runs/$target" &&
    "$top/build/fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$runs/$target/" corpus "$top/fuzz/corpus/$target" >log 2>&1)
  code=$?
  set -e
  executions[$target]=$(sed -n 's/^stat::number_of_executed_units: *//p' "$runs/$target/log")
  if [ $code -ne 0 ]; then
    failed+=("$target")
    grep -E -A30 '\*\*\* FINDING|ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|runtime error' \
      "$runs/$target/log" | head -80 || tail -40 "$runs/$target/log"
    ls "$runs/$target"/crash-* "$runs/$target"/timeout-* "$runs/$target"/leak-* 2>/dev/null || true
  fi
done

echo "== executions in ${seconds} s per target"
for target in "${targets[@]}"; do
  printf '%-15s %s\n' "$target" "${executions[$target]:-none}"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "findings in: ${failed[*]} (inputs and logs under $runs)"
  exit 1
fi
echo "no findings"
