#!/usr/bin/env bash
# Caller ID through Debian's mgetty itself: mgetty answers a simulated modem on a
# pseudo-terminal that sends RING, the caller-ID report and CONNECT, and starts mgetty's login
# program of examples/boards, which writes the node's caller line; the board's stand-in then
# runs the Mystic wrapper. A caller whose data phone matches is verified (100), by the NMBR =
# line of a Rockwell-style modem or the +CLIP: line of a GSM modem, from CALLER_ID or from the \Y
# argument of login.config; a report of P (withheld), or a GSM report without a number, verifies
# nobody (0). mgetty runs in a mount namespace of its own, with test
# directories over /etc/mgetty, /var/log/mgetty and /var/lock, so the system's files stay
# untouched. The nodes are made for the board's user (nobody), who runs the board's stand-in,
# while mgetty and its login program run as root. PLOVEN_KEEP=1 keeps the test's directory
# (mgetty's log, the modem's view).
#
#   mgetty_caller_id_test.sh PLOVCHK PLOVEN SOURCE_DIR      exit 77: skipped, with the reason
#
# Under CI=true a test that cannot be made fails (exit 1) with the reason instead of skipping.
set -euo pipefail
plovchk=$1 ploven=$2 source_dir=$3
boards=$source_dir/examples/boards

skip() {
  if [ "${CI:-}" = true ]; then
    echo "FAILED, cannot check: $*"
    exit 1
  fi
  echo "SKIPPED: $*"
  exit 77
}
command -v mgetty >/dev/null || skip "mgetty is not installed (Debian package mgetty)"
command -v socat >/dev/null || skip "socat is not installed (Debian package socat)"
[ "$(id -u)" = 0 ] || skip "mgetty's private mount namespace needs root"
unshare -m true 2>/dev/null || skip "this machine refuses a mount namespace (unshare -m)"

command -v setpriv >/dev/null || skip "setpriv is not installed (Debian package util-linux)"
board_user=nobody
work=$(mktemp -d)
chmod 755 "$work"  # the board's user reaches the board's files
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "${PLOVEN_KEEP:-}" ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

failures=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}

# One call: a board tree for node 1 (Mystic's layout), the simulated modem sending the number
# line $2, mgetty (its login program dropping country code $3, if given, and taking the number
# from the \Y argument when $4 is argument), the caller's data phone $5 (555-123-4567 unless
# given), and what came of it in $work/$1/. With board=EARLIER_NAME the call comes to the board
# tree of that earlier call, its register and all, as the board's next caller.
call() {  # [board=NAME] call NAME NUMBER_LINE [COUNTRY_CODE] [env|argument] [DATA_PHONE]
  local dir=$work/$1 tree=$work/${board:-$1} number_line=$2 country_code=${3:-}
  local source=${4:-env} data_phone=${5:-555-123-4567}
  mkdir -p "$tree/mystic/temp1" "$dir/etc-mgetty" "$dir/log-mgetty" "$dir/lock"
  "$boards/make-nodes.sh" -u "$board_user" 1 "$tree/ploven" "$tree/mystic/temp1/" "$tree/bbs" \
    >/dev/null
  # The standard caller: JANE CALLER, data phone 555-123-4567, 45 minutes left.
  local line
  for line in COM1: 38400 8 1 38400 Y Y Y Y "JANE CALLER" "SPRINGFIELD, IL" 555-987-0000 \
    "$data_phone" SECRET 10 12 12-01-2026 2700 45 GR Y; do
    printf '%s\r\n' "$line"
  done >"$tree/mystic/temp1/DOOR.SYS"
  chown -R "$board_user" "$tree/mystic"
  # The board's stand-in: runs the wrapper as Mystic would, as the board's user, and keeps its
  # exit code.
  cat >"$dir/board.sh" <<EOF
#!/bin/sh
code=0
setpriv --reuid=$board_user --regid=$(id -g "$board_user") --clear-groups \
  "$boards/mystic/ploven-mystic.sh" 1 "$tree/mystic/temp1" || code=\$?
echo "\$code" >"$dir/result.tmp" && mv "$dir/result.tmp" "$dir/result"
sleep 1
EOF
  chmod +x "$dir/board.sh"
  local caller_id=
  [ "$source" = env ] || caller_id='--caller-id \Y '
  printf '%s\n' "caller - - /usr/bin/env PLOVEN_NODES=$tree/ploven PLOVCHK=$plovchk PLOVEN=$ploven PLOVEN_COUNTRY_CODE=$country_code $boards/mgetty/ploven-mgetty-login.sh 1 $caller_id$dir/board.sh @" \
    >"$dir/etc-mgetty/login.config"
  chmod 600 "$dir/etc-mgetty/login.config"  # mgetty ignores one that others may read
  printf '%s\n' "debug 4" "speed 38400" >"$dir/etc-mgetty/mgetty.config"

  # The modem is a program on the other end of the pseudo-terminal that socat makes: its
  # standard input and output are a plain socket, so no terminal changes a byte.
  { declare -f simulate_modem; echo 'simulate_modem "$@"'; } >"$dir/modem.sh"
  printf '%s' "$number_line" >"$dir/number_line"
  socat "pty,raw,echo=0,link=$dir/line" "EXEC:bash $dir/modem.sh $dir" &
  pids+=($!)
  local waited=0
  until [ -e "$dir/line" ]; do
    sleep 0.1
    waited=$((waited + 1))
    [ "$waited" -lt 50 ] || skip "this machine refuses a pseudo-terminal (socat made none)"
  done
  local device
  device=$(readlink "$dir/line")
  device=${device#/dev/}

  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  unshare -m sh -c 'mount --bind "$1" /etc/mgetty && mount --bind "$2" /var/log/mgetty &&
    mount --bind "$3" /var/lock/ && exec mgetty -x 5 -s 38400 -n 2 "$4"' \
    mgetty "$dir/etc-mgetty" "$dir/log-mgetty" "$dir/lock" "$device" \
    >"$dir/mgetty.out" 2>&1 &
  local login=$!
  pids+=("$login")

  waited=0
  until [ -e "$dir/result" ] || [ "$waited" -ge 300 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  # The call is over when mgetty's login program has ended (mgetty runs it in its own process):
  # its last step gives the caller line no number, which must come before the next call to the
  # same board writes its own.
  waited=0
  while kill -0 "$login" 2>/dev/null && [ "$waited" -lt 100 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
}

# The modem: OK to every AT command; once mgetty has gone quiet after setting the modem up,
# RING, the caller-ID report and RING again; CONNECT to ATA, and two seconds later the caller
# types the login name. Everything it gets is kept in modem.log.
simulate_modem() {  # simulate_modem DIR, on standard input and output; DIR/number_line
  local dir=$1 line set_up=0 rang=0
  local status
  while :; do
    status=0
    IFS= read -r -t 2 -d $'\r' line || status=$?
    if [ "$status" = 0 ]; then
      line=${line//$'\n'/}
      printf '<%s\n' "$line" >>"$dir/modem.log"
      case $line in
        ATA*)
          printf '\r\nCONNECT 33600\r\n'
          sleep 2
          printf 'caller\r'
          break
          ;;
        AT*)
          printf '\r\nOK\r\n'
          set_up=1
          ;;
      esac
    elif [ "$status" -le 128 ]; then
      return  # the line is gone
    elif [ "$set_up" = 1 ] && [ "$rang" = 0 ]; then
      rang=1
      printf '\r\nRING\r\n\r\nDATE = 1224\r\nTIME = 1203\r\n%s\r\nNAME = TEST CALLER\r\n\r\nRING\r\n' \
        "$(cat "$dir/number_line")"
    fi
  done
  # What the caller's terminal shows from here on.
  timeout 30 cat >>"$dir/terminal.log" || true
}

caller_line() { head -n 1 "$work/$1/bbs/callerid/DERIZ1.BAT" | tr -d '\r'; }
batch_owner() { stat -c %U "$work/$1/bbs/callerid/DERIZ1.BAT"; }
result_is() { [ "$(cat "$work/$1/result" 2>/dev/null)" = "$2" ]; }
terminal_shows() { grep -q "$2" "$work/$1/terminal.log" 2>/dev/null; }
caller_line_ends() { [[ "$(caller_line "$1")" == *" 1 $2" ]]; }

call matching 'NMBR = 5551234567'
call withheld 'NMBR = P'
call country_code 'NMBR = +15551234567' 1
call gsm '+CLIP: "+15551234567",145,,,,0' 1
# Debian's mgetty passes a GSM report without a number as its type: 128, which a caller may
# give as his data phone.
call gsm_withheld '+CLIP: "",128,,,,1' '' env 128
call argument 'NMBR = 5551234567' '' argument
call argument_gsm '+CLIP: "5551234567",129' '' argument
# The same caller again through the GSM modem, then a caller with another number who gives the
# first one's data phone.
board=gsm call gsm_again '+CLIP: "+15551234567",145,,,,0' 1
board=gsm call gsm_other_number '+CLIP: "+15559990000",145,,,,0' 1
for name in matching withheld country_code gsm gsm_withheld argument argument_gsm gsm_again \
  gsm_other_number; do
  echo "== $name: mgetty's output, the modem's view, the wrappers' log"
  cat "$work/$name/mgetty.out" "$work/$name/modem.log" "$work/$name/ploven/wrapper.log" \
    2>/dev/null || true
  echo "caller line: $(caller_line "$name")"
done
check "matching caller: the door gives 100" result_is matching 100
check "matching caller: the terminal shows the caller's line" \
  terminal_shows matching "your number is verified"
check "matching caller: after the call the caller line has no number" \
  caller_line_ends matching ""
check "matching caller: the batch file that root wrote is the board user's" \
  test "$(batch_owner matching)" = "$board_user"
check "withheld number: the caller line has no number" caller_line_ends withheld ""
check "withheld number: the door gives 0" result_is withheld 0
check "withheld number: the terminal shows the caller's line" \
  terminal_shows withheld "could not be verified"
check "country code dropped: +15551234567 verifies 555-123-4567" result_is country_code 100
check "GSM modem: +CLIP verifies 555-123-4567" result_is gsm 100
check "GSM modem, number withheld: the caller whose data phone is 128 gets 0" \
  result_is gsm_withheld 0
check "\\Y argument: NMBR verifies 555-123-4567" result_is argument 100
check "\\Y argument: +CLIP verifies 555-123-4567" result_is argument_gsm 100
check "GSM modem, the same caller again: the door gives 90" result_is gsm_again 90
check "GSM modem, another number: the door gives 0" result_is gsm_other_number 0
[ "$failures" = 0 ]
