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
#   $1 level (line 15)   $2 minutes (line 19)   $3 minutes before the door   $4 name (line 10)
# as the drop file holds them, for the board's tools; a note takes them shown, never as they are
# (a name may hold escape sequences): $(ploven_drop_shown 15), 19 and 10.
ploven_apply() {
  ploven_note "to apply: level $(ploven_drop_shown 15) and $(ploven_drop_shown 19) minutes for" \
    "$(ploven_drop_shown 10)"
}
# ==== end of the sysop's part ====================================================================

[ $# -ge 2 ] || ploven_give_up "usage: $0 NODE TEMP_DIRECTORY"
ploven_call "$1" "$2"
