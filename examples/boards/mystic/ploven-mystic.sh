#!/bin/sh
# The caller-ID door on Mystic for Linux. Menu command DD (DOOR.SYS door) with the data
# ploven-mystic.sh %N %P (node number, the node's temp directory that holds the drop file).
set -eu
here=$(dirname -- "$(readlink -f -- "$0")")
# shellcheck source=SCRIPTDIR/../lib/ploven-common.sh
. "$here/../lib/ploven-common.sh"

# ==== SYSOP: apply level and time here ===========================================================
# Mystic does not read DOOR.SYS back. Apply the new level and minutes to the caller's account
# here with Mystic's own tools (an MPL program, or the user editor), or note them for later.
#   $1 level (line 15)   $2 minutes (line 19)   $3 the caller's name (line 10)   $4 the drop file
# shellcheck disable=SC2317 # ploven_act calls it
sysop_apply_level_and_time() {
  ploven_note "to apply: level $1 and $2 minutes for $3"
}
# ==== end of the sysop's part ====================================================================

[ $# -ge 2 ] || ploven_give_up "usage: $0 NODE TEMP_DIRECTORY"
ploven_set_node "$1"
ploven_find_drop_file "$2"
ploven_check_node_directory
ploven_run_door
ploven_act
exit "$ploven_code"
