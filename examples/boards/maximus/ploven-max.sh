#!/bin/sh
# The caller-ID door on Maximus for Linux. A menu option with command xtern_run and the
# arguments ploven-max.sh NODE [TEMP_PATH]: Maximus writes Door.Sys in TEMP_PATH/node<XX>/, XX
# the node number in two hexadecimal digits (TEMP_PATH by default $MAXIMUS_TEMP, or
# /opt/maximus/run/tmp).
set -eu
here=$(dirname -- "$(readlink -f -- "$0")")
# shellcheck source=SCRIPTDIR/../lib/ploven-common.sh
. "$here/../lib/ploven-common.sh"

# ==== SYSOP: apply level and time here ===========================================================
# Maximus does not read Door.Sys back (it removes its node temp directory after the door).
# Apply the new level and minutes here with Maximus's own tools, or note them for later.
#   $1 level (line 15)   $2 minutes (line 19)   $3 the caller's name (line 10)   $4 the drop file
# shellcheck disable=SC2317 # ploven_act calls it
sysop_apply_level_and_time() {
  ploven_note "to apply: level $1 and $2 minutes for $3"
}
# ==== end of the sysop's part ====================================================================

[ $# -ge 1 ] || ploven_give_up "usage: $0 NODE [TEMP_PATH]"
ploven_set_node "$1"
ploven_find_drop_file "${2:-${MAXIMUS_TEMP:-/opt/maximus/run/tmp}}/node$(printf '%02x' "$ploven_node")"
ploven_check_node_directory
ploven_run_door
ploven_act
exit "$ploven_code"
