#!/bin/sh
# The caller-ID door on Synchronet for Linux. Command line in SCFG: ploven-sbbs.sh %# %n %I
# (node number, node directory, client address: the caller-ID number of a modem caller).
set -eu
here=$(dirname -- "$(readlink -f -- "$0")")
# shellcheck source=SCRIPTDIR/../lib/ploven-common.sh
. "$here/../lib/ploven-common.sh"

# ==== SYSOP: apply level and time here ===========================================================
# With "Modify User Data" on, Synchronet reads DOOR.SYS back and takes the security level of
# line 15 (when it is below 90), but never the minutes of line 19. Give the caller the minutes
# here with Synchronet's own means (a JavaScript module run with jsexec, for example).
#   $1 level (line 15)   $2 minutes (line 19)   $3 the caller's name (line 10)   $4 the drop file
# shellcheck disable=SC2317 # ploven_act calls it
sysop_apply_level_and_time() {
  ploven_note "to apply: $2 minutes for $3 (Synchronet took level $1 if below 90)"
}
# ==== end of the sysop's part ====================================================================

[ $# -ge 2 ] || ploven_give_up "usage: $0 NODE NODE_DIRECTORY [CLIENT_ADDRESS]"
ploven_set_node "$1"
ploven_find_drop_file "$2"
ploven_check_node_directory
# Synchronet is the caller-ID source: the caller line is written for every call, a telnet
# caller's Internet address giving a line with no number.
if [ $# -ge 3 ]; then ploven_write_caller_line --client-address "$3"; fi
ploven_run_door
ploven_act
exit "$ploven_code"
