#!/bin/sh
# The caller-ID door on Synchronet for Linux, run by ploven-sbbs.js (the external program's
# command line), which writes the call's client report to plovcli.txt in the node directory.
# Synchronet gives the node in SBBSNNUM and its directory in SBBSNODE.
#   PLOVEN_SBBS_FRONT_ENDS  the modem front ends whose calls carry a caller-ID number, as
#                           ADDRESS:PORT words (SEXPOTS on the board's host: 127.0.0.1 and the
#                           port it connects to); unset: no call gives a number
#   PLOVEN_SBBS_DROP_DIR    where the drop file is (default: the node directory)
set -eu
here=$(dirname -- "$(readlink -f -- "$0")")
# shellcheck source=SCRIPTDIR/../lib/ploven-common.sh
. "$here/../lib/ploven-common.sh"

# Synchronet takes the level of line 15 back itself ("Modify User Data"); the minutes that the
# door added go to ploven-sbbs.js, which puts them in the user's minute bank.
ploven_apply() {
  ploven_added=0
  case $2:$3 in
    *[!0-9:]* | :* | *:) ;;
    *) [ "$2" -le "$3" ] || ploven_added=$(($2 - $3)) ;;
  esac
  printf '%s\n' "$ploven_added" >"$SBBSNODE/plovmin.txt" ||
    ploven_note "cannot write $SBBSNODE/plovmin.txt"
  ploven_note "level $(ploven_drop_shown 15) taken back by Synchronet, $ploven_added minutes to" \
    "the bank of $(ploven_drop_shown 10)"
}

# The caller line from the client report: a number only for a call through a named front end.
# A line that cannot be written runs no door (the frame sees ploven_line_written).
ploven_before_door() {
  set -f
  # shellcheck disable=SC2086 # one word per front end
  set -- ${PLOVEN_SBBS_FRONT_ENDS:-}
  set +f
  for ploven_front_end; do
    set -- "$@" --front-end "$ploven_front_end"
    shift
  done
  ploven_write_caller_line --synchronet-client "$SBBSNODE/plovcli.txt" "$@"
}

[ -n "${SBBSNODE:-}" ] || ploven_give_up "SBBSNODE is not set: run from ploven-sbbs.js"
rm -f -- "$SBBSNODE/plovmin.txt"
ploven_call "${SBBSNNUM:-}" "${PLOVEN_SBBS_DROP_DIR:-$SBBSNODE}"
