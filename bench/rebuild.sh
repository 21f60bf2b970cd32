#!/usr/bin/env bash
# The register rebuild side by side: vornaq and a plain awk program that does the same rebuild
# (rebuild_reference.awk) start from the same files, a call log of door-written lines and a
# register of other numbers; the two registers must come out identical. Prints the best wall
# time of several runs and the peak memory of each.
#
# usage: bench/rebuild.sh   (LINES, DISTINCT, REGISTER and RUNS override the sizes, VORNAQ the
#                           program)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bench="$top/bench"
lines=${LINES:-1000000}
distinct=${DISTINCT:-300000}
register=${REGISTER:-100000}
runs=${RUNS:-3}
work="$top/build/bench/rebuild"
start="$work/start-$lines-$distinct-$register"
vornaq=${VORNAQ:-$top/build/release/vornaq}  # another build of the tool, to compare

echo "Building the release programs..."
cmake --workflow --preset build >/dev/null

if [ ! -f "$start/done" ] || [ "$bench/make_rebuild_files.py" -nt "$start/done" ]; then
  echo "Writing $lines call-log lines over $distinct numbers and a register of $register..."
  rm -rf "$start"
  python3 "$bench/make_rebuild_files.py" "$start" "$lines" "$distinct" "$register"
  touch "$start/done"
fi

# Runs a command in a fresh copy of the starting files (the call log is shared: neither
# program writes it) and prints "seconds peak-KB".
timed_run() {
  local run=$1
  shift
  rm -rf "$run"
  mkdir -p "$run"
  cp "$start/PLOVEN.CFG" "$start/PLOVEN.DAT" "$run/"
  ln "$start/PLOVEN.LOG" "$run/PLOVEN.LOG" 2>/dev/null || cp "$start/PLOVEN.LOG" "$run/"
  if [ -x /usr/bin/time ]; then
    (cd "$run" && /usr/bin/time -f "%e %M" -o "$run.time" "$@" 2>"$run.console")
  else
    (cd "$run" && python3 - "$run.time" "$@" 2>"$run.console" <<'EOF'
import resource, subprocess, sys, time
began = time.perf_counter()
subprocess.run(sys.argv[2:], check=True)
seconds = time.perf_counter() - began
peak_kb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
with open(sys.argv[1], "w") as f:
    f.write(f"{seconds:.2f} {peak_kb}\n")
EOF
    )
  fi
  cat "$run.time"
}

declare -A best_time best_memory all_times
for tool in awk vornaq; do
  best_time[$tool]=""
  best_memory[$tool]=0
  all_times[$tool]=""
done

banner=$'VORNAQ VERSION 1.1 BY ORTELLAN\n'
for ((i = 1; i <= runs; i++)); do
  for tool in awk vornaq; do
    run="$work/run-$tool"
    if [ "$tool" = awk ]; then
      read -r seconds kb < <(timed_run "$run" awk -f "$bench/rebuild_reference.awk" PLOVEN.LOG)
    else
      read -r seconds kb < <(timed_run "$run" "$vornaq")
      if [ "$(cat "$run.console"; echo .)" != "$banner." ]; then
        echo "vornaq did not end normally:" >&2
        cat "$run.console" >&2
        exit 1
      fi
    fi
    all_times[$tool]+=" $seconds"
    if [ -z "${best_time[$tool]}" ] || awk -v a="$seconds" -v b="${best_time[$tool]}" 'BEGIN { exit !(a < b) }'; then
      best_time[$tool]=$seconds
    fi
    if [ "$kb" -gt "${best_memory[$tool]}" ]; then best_memory[$tool]=$kb; fi
  done
  if ! cmp -s "$work/run-awk/PLOVEN.DAT" "$work/run-vornaq/PLOVEN.DAT"; then
    echo "The registers differ (run $i):" >&2
    cmp "$work/run-awk/PLOVEN.DAT" "$work/run-vornaq/PLOVEN.DAT" >&2 || true
    exit 1
  fi
done

register_lines=$(tr -cd '\n' <"$work/run-vornaq/PLOVEN.DAT" | wc -c)
echo
echo "Register rebuild: $lines log lines, $distinct numbers, register of $register;"
echo "registers identical in every run ($register_lines lines afterwards)."
echo
printf '%-8s %14s %-22s %12s\n' tool "best of $runs, s" "runs, s" "peak RSS, MB"
for tool in awk vornaq; do
  printf '%-8s %14s %-22s %12.1f\n' "$tool" "${best_time[$tool]}" "${all_times[$tool]# }" \
    "$(awk -v kb="${best_memory[$tool]}" 'BEGIN { print kb / 1024 }')"
done
awk -v v="${best_time[vornaq]}" -v a="${best_time[awk]}" \
  'BEGIN { printf "\nvornaq / awk: %.2f (goal: at most 1.00)\n", v / a }'
