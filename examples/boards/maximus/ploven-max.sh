#!/bin/sh
# The caller-ID door on Maximus for Linux. A menu option with command xtern_run and the
# arguments ploven-max.sh %k [TEMP_PATH] (%k the node number in decimal): Maximus writes
# Door.Sys in TEMP_PATH/node<XX>/, XX the node number in two hexadecimal digits (TEMP_PATH the
# temp_path of its maximus.toml under its sys_path; when it is left off, /var/max/run/tmp, as
# Maximus ships them). Maximus makes every _ of the arguments a blank before it runs them, so
# neither path may hold one: a third argument is such a path cut in two.
set -eu
here=$(dirname -- "$(readlink -f -- "$0")")
# shellcheck source=SCRIPTDIR/../lib/ploven-common.sh
. "$here/../lib/ploven-common.sh"

# ==== SYSOP: apply level and time here ===========================================================
# Maximus does not read Door.Sys back; it can re-read the binary user record lastus.bbs of the
# node after an option with modifiers = ["ReRead"], which a tool that writes that record would
# use. Apply the new level and minutes here, or note them for later.
#   $1 level (line 15)   $2 minutes (line 19)   $3 minutes before the door   $4 name (line 10)
# as the drop file holds them, for the board's tools; a note takes them shown, never as they are
# (a name may hold escape sequences): $(ploven_drop_shown 15), 19 and 10.
ploven_apply() {
  ploven_note "to apply: level $(ploven_drop_shown 15) and $(ploven_drop_shown 19) minutes for" \
    "$(ploven_drop_shown 10)"
}
# ==== end of the sysop's part ====================================================================

[ $# -ge 1 ] || ploven_give_up "usage: $0 NODE [TEMP_PATH]"
[ $# -le 2 ] || ploven_give_up "more arguments than NODE and TEMP_PATH: Maximus turns every _" \
  "of a menu option's arguments into a blank, so the option's paths must hold no _"
ploven_set_node "$1"
ploven_call "$ploven_node" "${2:-/var/max/run/tmp}/node$(printf '%02x' "$ploven_node")"
