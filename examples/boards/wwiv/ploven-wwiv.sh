#!/bin/sh
# The caller-ID door on WWIV for Linux. A chain whose command line is ploven-wwiv.sh %R (the
# full name of door.sys in the instance's temp directory), run as STDIO; the node is the
# instance number that WWIV puts in WWIV_INSTANCE.
#   PLOVEN_WWIV_ASV  the auto-validation (1 to 10, set up in wwivconfig) that a newly verified
#                    caller gets, applied with wwivutil users asv; unset: only noted
#   PLOVEN_WWIVUTIL  wwivutil (default: wwivutil, found on PATH), run in the BBS directory
set -eu
here=$(dirname -- "$(readlink -f -- "$0")")
# shellcheck source=SCRIPTDIR/../lib/ploven-common.sh
. "$here/../lib/ploven-common.sh"
: "${PLOVEN_WWIVUTIL:=wwivutil}"

# WWIV reads the user record again after a chain, so an auto-validation that wwivutil applies to
# the record now is the caller's when the chain returns. The minutes have no such way. A note
# shows the drop file's lines in their shown form (ploven_drop_shown), never as they are.
ploven_apply() {
  if [ -z "${PLOVEN_WWIV_ASV:-}" ]; then
    ploven_note "to apply: level $(ploven_drop_shown 15) and $(ploven_drop_shown 19) minutes" \
      "for $(ploven_drop_shown 10) (PLOVEN_WWIV_ASV is not set)"
    return 0
  fi
  ploven_user=$(ploven_drop_line 26)
  case $ploven_user in
    '' | *[!0-9]*) ploven_note "line 26 (the user number) is not digits: nothing applied"; return 0 ;;
  esac
  case $PLOVEN_WWIV_ASV in
    [1-9] | 10) ;;
    *) ploven_note "PLOVEN_WWIV_ASV must be 1 to 10: nothing applied"; return 0 ;;
  esac
  if "$PLOVEN_WWIVUTIL" users asv --user="$ploven_user" --asv="$PLOVEN_WWIV_ASV" \
    >>"$PLOVEN_LOG" 2>&1; then
    ploven_note "applied auto-validation $PLOVEN_WWIV_ASV to user $ploven_user" \
      "($(ploven_drop_shown 10))"
  else
    ploven_note "wwivutil users asv failed for user $ploven_user: see the lines above"
  fi
}

# The current WWIV writes the real name on line 13, where older versions wrote the data phone:
# then no caller can be verified, and the sysop is told why.
ploven_before_door() {
  case $(ploven_drop_line 13) in
    *[0-9]*) ;;
    *) ploven_note "line 13 of $ploven_drop holds no telephone number (the current WWIV" \
      "writes the real name there): no caller can be verified through door.sys" ;;
  esac
}

[ $# -ge 1 ] || ploven_give_up "usage: $0 DOOR_SYS (with WWIV_INSTANCE set)"
ploven_call "${WWIV_INSTANCE:-}" "$(dirname -- "$1")"
