#!/usr/bin/env bash
# The register rebuild side by side: vornaq and a plain buffered awk program that does the same
# rebuild (rebuild_reference.awk) start from the same files, for several shapes of call log and
# register; the two registers must come out identical byte for byte. Prints, for each shape, the
# median wall time of several runs of each program, their ratio, and the peak memory of each.
#
# Shapes, each at every size (number of log lines):
#   new   nine in ten of the log's lines hold a number the register lacks
#   held  the register already holds every number of the log
#   mix   the register holds half of the log's numbers, and its last line has no line end
#
# usage: bench/rebuild.sh   (SIZES, RUNS and SHAPES override "1000000 100000", 5 and
#                           "new held mix"; VORNAQ names another build of the tool)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bench="$top/bench"
sizes=${SIZES:-1000000 100000}
runs=${RUNS:-5}
shapes=${SHAPES:-new held mix}
work="$top/build/bench/rebuild"
vornaq=${VORNAQ:-$top/build/release/vornaq}

echo "Building the release programs..."
cmake --workflow --preset build >/dev/null

# The generator's arguments for a shape at a size: distinct numbers, other numbers in the
# register, log numbers in the register, unended last line.
shape_arguments() {
  local shape=$1 lines=$2
  case $shape in
    new) echo "$((lines * 9 / 10)) $((lines / 10)) 0 0" ;;
    held) echo "$((lines * 3 / 10)) $((lines / 10)) $((lines * 3 / 10)) 0" ;;
    mix) echo "$((lines * 3 / 10)) $((lines / 10)) $((lines * 3 / 20)) 1" ;;
    *) echo "unknown shape $shape" >&2; exit 2 ;;
  esac
}

# Runs a command in a fresh copy of the starting files (the call log is shared: neither
# program writes it) and prints "seconds peak-KB": the wall time from the start of the program
# to its end, and its peak resident memory as /usr/bin/time reports it (a small starter, whose
# own pages before the program's start do not count as the program's).
timed_run() {
  local start=$1 run=$2
  shift 2
  rm -rf "$run"
  mkdir -p "$run"
  cp "$start/PLOVEN.CFG" "$start/PLOVEN.DAT" "$run/"
  ln "$start/PLOVEN.LOG" "$run/PLOVEN.LOG" 2>/dev/null || cp "$start/PLOVEN.LOG" "$run/"
  (cd "$run" && python3 - "$run.memory" "$@" 2>"$run.console" <<'PY'
import subprocess, sys, time
began = time.perf_counter()
subprocess.run(["/usr/bin/time", "-f", "%M", "-o", sys.argv[1]] + sys.argv[2:], check=True)
seconds = time.perf_counter() - began
print(f"{seconds:.4f} {open(sys.argv[1]).read().split()[-1]}")
PY
  )
}

if [ ! -x /usr/bin/time ]; then
  echo "needs /usr/bin/time (apt-get install time)" >&2
  exit 2
fi

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

banner=$'VORNAQ VERSION 1.1 BY ORTELLAN\n'
results=()
for lines in $sizes; do
  for shape in $shapes; do
    read -r distinct others held unended < <(shape_arguments "$shape" "$lines")
    start="$work/start-$shape-$lines"
    if [ ! -f "$start/done" ] || [ "$bench/make_rebuild_files.py" -nt "$start/done" ]; then
      echo "Writing the $shape shape: $lines log lines over $distinct numbers..."
      rm -rf "$start"
      python3 "$bench/make_rebuild_files.py" "$start" "$lines" "$distinct" "$others" "$held" \
        "$unended"
      touch "$start/done"
    fi
    declare -A times=([awk]="" [vornaq]="") memory=([awk]=0 [vornaq]=0)
    for ((i = 1; i <= runs; i++)); do
      for tool in awk vornaq; do
        run="$work/run-$tool"
        if [ "$tool" = awk ]; then
          read -r seconds kb < <(timed_run "$start" "$run" awk -f "$bench/rebuild_reference.awk" \
            PLOVEN.LOG)
        else
          read -r seconds kb < <(timed_run "$start" "$run" "$vornaq")
          if [ "$(cat "$run.console"; echo .)" != "$banner." ]; then
            echo "vornaq did not end normally:" >&2
            cat "$run.console" >&2
            exit 1
          fi
        fi
        times[$tool]+=" $seconds"
        if [ "$kb" -gt "${memory[$tool]}" ]; then memory[$tool]=$kb; fi
      done
      if ! cmp -s "$work/run-awk/PLOVEN.DAT" "$work/run-vornaq/PLOVEN.DAT"; then
        echo "The registers differ ($shape, $lines lines, run $i):" >&2
        cmp "$work/run-awk/PLOVEN.DAT" "$work/run-vornaq/PLOVEN.DAT" >&2 || true
        exit 1
      fi
    done
    added=$(($(wc -c <"$work/run-vornaq/PLOVEN.DAT") - $(wc -c <"$start/PLOVEN.DAT")))
    v=$(echo "${times[vornaq]}" | median)
    a=$(echo "${times[awk]}" | median)
    results+=("$(awk -v s="$shape" -v l="$lines" -v v="$v" -v a="$a" -v vm="${memory[vornaq]}" \
      -v am="${memory[awk]}" -v b="$added" \
        'BEGIN { printf "%-6s %9d %10.3f %10.3f %7.2f %11.1f %11.1f %12d", s, l, v, a, v / a,
               vm / 1024, am / 1024, b }')")
    echo "  $shape, $lines lines: vornaq${times[vornaq]}; awk${times[awk]}"
    unset times memory
  done
done

echo
echo "Register rebuild, median of $runs runs each; registers identical byte for byte in every run."
printf '%-6s %9s %10s %10s %7s %11s %11s %12s\n' shape lines "vornaq, s" "awk, s" ratio \
  "vornaq, MB" "awk, MB" "bytes added"
printf '%s\n' "${results[@]}"
echo
echo "Goal: ratio at most 0.50 and vornaq's peak memory at most awk's, on every shape."
