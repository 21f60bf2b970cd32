#!/bin/sh
# The caller-ID door on WWIV for Linux. A chain whose command line is ploven-wwiv.sh %N %R
# (instance number, the full name of door.sys in the instance's temp directory), run as STDIO.
set -eu
here=$(dirname -- "$(readlink -f -- "$0")")
# shellcheck source=SCRIPTDIR/../lib/ploven-common.sh
. "$here/../lib/ploven-common.sh"

# ==== SYSOP: apply level and time here ===========================================================
# WWIV does not read door.sys back, and its chains ignore the exit code. Apply the new level
# (WWIV's SL) and minutes here with WWIV's own user editor, or note them.
#   $1 level (line 15)   $2 minutes (line 19)   $3 the caller's name (line 10)   $4 the drop file
# shellcheck disable=SC2317 # ploven_act calls it
sysop_apply_level_and_time() {
  ploven_note "to apply: level $1 and $2 minutes for $3"
}
# ==== end of the sysop's part ====================================================================

[ $# -ge 2 ] || ploven_give_up "usage: $0 INSTANCE DOOR_SYS"
ploven_set_node "$1"
ploven_find_drop_file "$(dirname -- "$2")"
ploven_check_node_directory
ploven_run_door
ploven_act
exit "$ploven_code"
