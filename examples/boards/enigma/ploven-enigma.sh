#!/bin/sh
# The caller-ID door on ENiGMA½. An abracadabra door with dropFileType DOOR, io stdio and
# args ["{node}", "{dropFilePath}"].
set -eu
here=$(dirname -- "$(readlink -f -- "$0")")
# shellcheck source=SCRIPTDIR/../lib/ploven-common.sh
. "$here/../lib/ploven-common.sh"

# ==== SYSOP: apply level and time here ===========================================================
# ENiGMA½ does not read DOOR.SYS back and only logs the exit code. Apply the new level and
# minutes here with ENiGMA½'s own tools (oputil.js user ..., or a group of the user), or note
# them for later.
#   $1 level (line 15)   $2 minutes (line 19)   $3 the caller's name (line 10)   $4 the drop file
# shellcheck disable=SC2317 # ploven_act calls it
sysop_apply_level_and_time() {
  ploven_note "to apply: level $1 and $2 minutes for $3"
}
# ==== end of the sysop's part ====================================================================

[ $# -ge 2 ] || ploven_give_up "usage: $0 NODE DROP_FILE"
ploven_set_node "$1"
ploven_find_drop_file "$(dirname -- "$2")"
ploven_check_node_directory
ploven_run_door
ploven_act
exit "$ploven_code"
