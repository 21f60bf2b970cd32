#!/bin/sh
# The caller-ID door on Synchronet for Linux, run by ploven-sbbs.js (the external program's
# command line), which writes the call's client report to plovcli.txt in the node directory.
#   ploven-sbbs.sh NODE NODE_DIRECTORY TIME_LIMIT
# The module gives its own node (bbs.node_num), that node's directory (system.node_dir) and the
# caller's time limit for this call in minutes. SBBSNNUM and SBBSNODE are not read: Synchronet
# sets them for the whole multi-node process just before it starts a program, so a node that
# starts one at the same moment can leave its own there.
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
  printf '%s\n' "$ploven_added" >"$ploven_sbbs_node_dir/plovmin.txt" ||
    ploven_note "cannot write $ploven_sbbs_node_dir/plovmin.txt"
  ploven_note "level $(ploven_drop_shown 15) taken back by Synchronet, $ploven_added minutes to" \
    "the bank of $(ploven_drop_shown 10)"
}

# The caller's own time limit, as the module gives it. Where the door would still cut his minutes
# (minutes used on the node, or more left than the module knew), the frame raises it before the
# door, so that a verification takes no minutes away.
ploven_sbbs_time_limit() {
  ploven_limit=$ploven_sbbs_given_limit
  ploven_note "time limit $ploven_limit minutes (the caller's own: his level's minutes per call" \
    "or the minutes he has left, whichever is more)"
}

# The caller line from the client report: a number only for a call through a named front end.
# A line that cannot be written runs no door (the frame sees ploven_line_written).
ploven_before_door() {
  ploven_sbbs_time_limit
  set -f
  # shellcheck disable=SC2086 # one word per front end
  set -- ${PLOVEN_SBBS_FRONT_ENDS:-}
  set +f
  for ploven_front_end; do
    set -- "$@" --front-end "$ploven_front_end"
    shift
  done
  ploven_write_caller_line --synchronet-client "$ploven_sbbs_node_dir/plovcli.txt" \
    --time-limit "$ploven_limit" "$@"
}

# The module's three arguments: the node's digits (checked by the frame), a directory that is an
# absolute path without control characters, and a time limit of 1 to 4 digits.
[ $# -eq 3 ] || ploven_give_up "ploven-sbbs.sh takes the node, its directory and the time" \
  "limit: run it from ploven-sbbs.js"
case $2 in
  /*) ;;
  *) ploven_give_up "the node directory is no absolute path: run from ploven-sbbs.js" ;;
esac
case $2 in
  *[[:cntrl:]]*) ploven_give_up "the node directory holds a control character" ;;
esac
case $3 in
  '' | *[!0-9]*) ploven_give_up "the time limit is not digits" ;;
esac
[ ${#3} -le 4 ] || ploven_give_up "the time limit is too long"
ploven_sbbs_node_dir=${2%/}
[ -n "$ploven_sbbs_node_dir" ] || ploven_sbbs_node_dir=/
ploven_sbbs_given_limit=$(printf '%s' "$3" | sed 's/^0*\(.\)/\1/')
rm -f -- "$ploven_sbbs_node_dir/plovmin.txt"
ploven_call "$1" "${PLOVEN_SBBS_DROP_DIR:-$ploven_sbbs_node_dir}"
