#!/bin/sh
# The caller-ID door on WWIV for Linux. A chain whose command line is ploven-wwiv.sh %R (the
# full name of door.sys in the instance's temp directory), run as STDIO; the node is the
# instance number that WWIV puts in WWIV_INSTANCE.
#   PLOVEN_WWIV_DATA  WWIV's data directory, which holds the user list user.lst (default: data,
#                     in the BBS directory, where WWIV runs a chain)
#   PLOVEN_WWIV_ASV   the auto-validation (1 to 10, set up in wwivconfig) that a newly verified
#                     caller gets, applied with wwivutil users asv (WWIV 5.6.1 on); unset: the
#                     sysop's part below
#   PLOVEN_WWIVUTIL   wwivutil (default: wwivutil, found on PATH), run in the BBS directory
set -eu
here=$(dirname -- "$(readlink -f -- "$0")")
# shellcheck source=SCRIPTDIR/../lib/ploven-common.sh
. "$here/../lib/ploven-common.sh"
: "${PLOVEN_WWIV_DATA:=data}"
: "${PLOVEN_WWIVUTIL:=wwivutil}"

# The user number: line 1 of chain.txt, which WWIV writes beside door.sys for every chain and
# where nothing a caller typed comes before it (create_chain_file in bbs/dropfile.cpp), and which
# line 26 of door.sys must give too; a door.sys whose lines have moved (a line end in a caller's
# text) or that is another run's gives the caller no number. Empty when there is none.
ploven_wwiv_user=

# WWIV 5.6.0 on writes the real name on line 13 of door.sys, where 5.5.1 and before wrote the
# data phone (bbs/dropfile.cpp). Line 13 gets the data phone from the user's own record in
# user.lst, the field WWIV wrote there before 5.6.0 (ploven wwiv-phone, which refuses a phone that
# is not printable text); where that cannot be done, line 13 stays as WWIV wrote it, and the
# sysop is told why.
ploven_before_door() {
  ploven_chain=${ploven_drop%/*}/chain.txt
  ploven_numbered=$(ploven_errors_to_log "$PLOVEN" dropfile "$ploven_chain" --line 1)
  case $ploven_numbered in
    '' | *[!0-9]*)
      ploven_note "line 1 of $ploven_chain (the user number) is not digits: line 13 of" \
        "door.sys is kept as WWIV wrote it"
      return 0
      ;;
  esac
  if [ "$(ploven_drop_line 26)" != "$ploven_numbered" ]; then
    ploven_note "line 26 of $ploven_drop ($(ploven_drop_shown 26)) is not the user number" \
      "$ploven_numbered of chain.txt: line 13 is kept as WWIV wrote it, and nothing is applied"
    return 0
  fi
  ploven_wwiv_user=$ploven_numbered
  ploven_errors_to_log "$PLOVEN" wwiv-phone "$PLOVEN_WWIV_DATA/user.lst" \
    --user "$ploven_wwiv_user" --into "$ploven_drop"
  if [ "$ploven_status" = 0 ]; then
    ploven_note "line 13 of door.sys: the data phone of user $ploven_wwiv_user in" \
      "$PLOVEN_WWIV_DATA/user.lst"
  else
    ploven_note "line 13 of door.sys is kept as WWIV wrote it (from 5.6.0 on the real name," \
      "which verifies nobody): no data phone of user $ploven_wwiv_user, see the line above"
  fi
}

# ==== SYSOP: apply level and time here (WWIV 5.5.1 and before) ===================================
# WWIV reads the user record again when a chain returns (bbs/execexternal.cpp), and before 5.6.1 its
# wwivutil has no users asv (wwivutil/users/ is not in 5.5.1 nor 5.6.0). Raise the SL of user
# $ploven_wwiv_user here with the tools you have, or note it for later.
#   $1 level (line 15)   $2 minutes (line 19)   $3 minutes before the door   $4 name (line 10)
# as the drop file holds them, for the board's tools; a note takes them shown, never as they are
# (a name may hold escape sequences): $(ploven_drop_shown 15), 19 and 10.
ploven_apply_by_hand() {
  ploven_note "to apply: level $(ploven_drop_shown 15) and $(ploven_drop_shown 19) minutes" \
    "for $(ploven_drop_shown 10) (PLOVEN_WWIV_ASV is not set)"
}
# ==== end of the sysop's part ====================================================================

# From 5.6.1 on, an auto-validation that wwivutil applies to the user record now is the caller's
# when the chain returns. The minutes have no such way.
ploven_apply() {
  if [ -z "${PLOVEN_WWIV_ASV:-}" ]; then
    ploven_apply_by_hand "$@"
    return 0
  fi
  if [ -z "$ploven_wwiv_user" ]; then
    ploven_note "no user number from chain.txt and door.sys: nothing applied"
    return 0
  fi
  case $PLOVEN_WWIV_ASV in
    [1-9] | 10) ;;
    *) ploven_note "PLOVEN_WWIV_ASV must be 1 to 10: nothing applied"; return 0 ;;
  esac
  # What wwivutil says goes to the log in its shown form, a note a line: it may repeat the
  # user's record, which the caller chose.
  ploven_applied=0
  ploven_said=$("$PLOVEN_WWIVUTIL" users asv --user="$ploven_wwiv_user" --asv="$PLOVEN_WWIV_ASV" \
    2>&1) || ploven_applied=$?
  if [ -n "$ploven_said" ]; then
    printf '%s\n' "$ploven_said" | ploven_shown | while IFS= read -r ploven_line; do
      ploven_note "wwivutil: $ploven_line"
    done
  fi
  if [ "$ploven_applied" = 0 ]; then
    ploven_note "applied auto-validation $PLOVEN_WWIV_ASV to user $ploven_wwiv_user" \
      "($(ploven_drop_shown 10)); the new SL counts from the caller's next logon"
  else
    ploven_note "wwivutil users asv failed for user $ploven_wwiv_user (exit $ploven_applied):" \
      "see the lines above"
  fi
}

[ $# -ge 1 ] || ploven_give_up "usage: $0 DOOR_SYS (with WWIV_INSTANCE set)"
ploven_call "${WWIV_INSTANCE:-}" "$(dirname -- "$1")"
