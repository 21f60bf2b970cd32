# shellcheck shell=sh
# The frame every board wrapper shares: the node number's check, the drop file in any letter
# case, the node's PLOVEN.CFG, the caller line, the door's run, its three outcomes told to the
# caller, and the caller line emptied after the call. Sourced by the wrappers; it runs nothing
# by itself. A board's wrapper defines ploven_apply (what a new verification changes on the
# board) and, where it has a step of its own before the door (the board's caller line, a check),
# ploven_before_door, then calls ploven_call NODE DROP_DIRECTORY.
#
# The sysop's settings, from the environment or written in here:
#   PLOVEN_NODES  the directory that holds node<N>/PLOVEN.CFG for every node (make-nodes.sh
#                 makes them)
#   PLOVCHK       the door            (default: plovchk, found on PATH)
#   PLOVEN        the sysop's tool    (default: ploven, found on PATH)
#   PLOVEN_LOG    the wrappers' notes (default: $PLOVEN_NODES/wrapper.log)
#   PLOVEN_TIME_LIMIT  the time limit in minutes that a caller line gets where the board gives
#                 the wrapper none (written before the caller is known, as mgetty's login does;
#                 default: 60): the door raises no caller's minutes past it; a caller with more
#                 left keeps them, as the frame raises the line's limit before the door (below)
#
# Nothing a board or a caller passes is ever run or evaluated: every value stays in a quoted
# variable, the node number must be digits, and the drop file's lines are read by ploven as the
# door reads them (a line ends at CR), never by the shell. Nor is it ever written raw to the
# log: a note takes a drop-file line (the caller's name, and any other) in its shown form from
# ploven (ploven_drop_shown), control codes visible as ^ and a letter, so that no escape sequence
# in it acts on the terminal the sysop reads the log on.

: "${PLOVEN_NODES:=/srv/bbs/ploven}"
: "${PLOVCHK:=plovchk}"
: "${PLOVEN:=ploven}"
: "${PLOVEN_LOG:=$PLOVEN_NODES/wrapper.log}"
: "${PLOVEN_TIME_LIMIT:=60}"
unset CDPATH

ploven_wrapper=${0##*/}

# Appends standard input to the wrappers' log. Run by root (mgetty runs its login so), it appends
# as the owner of the log's directory: a link that the board's user put in the log's place then
# leads only where that user may write, never to a file of root's.
ploven_append_log() {
  if [ "$(id -u)" = 0 ] &&
    ploven_log_owner=$(stat -c %u:%g -- "$(dirname -- "$PLOVEN_LOG")" 2>/dev/null) &&
    [ "${ploven_log_owner%%:*}" != 0 ]; then
    # shellcheck disable=SC2016 # the inner shell expands its own argument
    setpriv --reuid="${ploven_log_owner%%:*}" --regid="${ploven_log_owner#*:}" --clear-groups \
      sh -c 'cat >>"$1"' sh "$PLOVEN_LOG" 2>/dev/null || true
  else
    cat >>"$PLOVEN_LOG" 2>/dev/null || true
  fi
}

# Standard input in its shown form (ploven visible), line by line; with --one-line, all of it on
# one line, for a single value. For any text that reaches the log and that the wrapper did not
# write itself: a board tool's output, a value the board passed.
ploven_shown() {
  "$PLOVEN" visible "$@" 2>/dev/null || printf '(text not shown: ploven visible failed)\n'
}

# Appends the standard error of the command "$@" to the log as ploven_append_log does (so that
# root under mgetty writes no file through a link in the log's place); its standard output
# stays where it goes, and its exit code is kept in ploven_status.
ploven_errors_to_log() {
  ploven_status=0
  {
    ploven_errors=$("$@" 2>&1 >&3 3>&-) || ploven_status=$?
  } 3>&1
  [ -z "$ploven_errors" ] || printf '%s\n' "$ploven_errors" | ploven_append_log || true
}

# A note for the sysop, with the time, the wrapper and the node.
ploven_note() {
  printf '%s %s node %s: %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$ploven_wrapper" \
    "${ploven_node:-?}" "$*" | ploven_append_log || true
}

# A line for the caller's terminal (CR LF: the terminal may be in raw mode).
ploven_tell() {
  printf '%s\r\n' "$*"
}

# Stops the wrapper for a fault of the setup: noted for the sysop, the caller sees one line.
ploven_give_up() {
  ploven_note "$*"
  ploven_tell "The caller-ID check is not available right now."
  exit 2
}

# Sets ploven_node from the board's node number: digits only, 1 to 5 of them.
ploven_set_node() {
  case ${1:-} in
    '' | *[!0-9]*)
      ploven_node='?'
      ploven_give_up "the node number '$(printf '%s' "${1:-}" | ploven_shown --one-line)' is not" \
        "digits"
      ;;
  esac
  [ ${#1} -le 5 ] || ploven_give_up "the node number is too long"
  # Without leading zeros, as TASK and the node's directory name spell it.
  ploven_node=$(printf '%s' "$1" | sed 's/^0*\(.\)/\1/')
  ploven_config="$PLOVEN_NODES/node$ploven_node"
  [ -f "$ploven_config/PLOVEN.CFG" ] ||
    ploven_give_up "no $ploven_config/PLOVEN.CFG (make-nodes.sh makes one per node)"
}

# Sets ploven_drop to the drop file in directory $1, in whatever letter case the board wrote
# its name: DOOR.SYS spelt so wins, otherwise the first in byte order (the door's own rule).
ploven_find_drop_file() {
  ploven_drop=
  for ploven_candidate in "$1"/*; do
    [ -f "$ploven_candidate" ] || continue
    case $(printf '%s' "${ploven_candidate##*/}" | LC_ALL=C tr '[:lower:]' '[:upper:]') in
      DOOR.SYS)
        if [ -z "$ploven_drop" ] || [ "${ploven_candidate##*/}" = DOOR.SYS ]; then
          ploven_drop=$ploven_candidate
        fi
        ;;
    esac
  done
  [ -n "$ploven_drop" ] || ploven_give_up "no drop file DOOR.SYS (any letter case) in $1"
}

# The door reads the drop file from the directory on line 3 of PLOVEN.CFG; it must be the one
# the board wrote it to. A line 3 that this shell cannot follow (another letter case than the
# host's) is left to the door, which finds names in any case.
ploven_check_node_directory() {
  ploven_line3=$(sed -n '3{p;q;}' "$ploven_config/PLOVEN.CFG" | tr -d '\r' | tr '\134' '/')
  case $ploven_line3 in
    /*) ploven_base=$ploven_line3 ;;
    *) ploven_base=$ploven_config/$ploven_line3 ;;
  esac
  ploven_named=$(cd -- "$ploven_base" 2>/dev/null && pwd -P) || return 0
  ploven_actual=$(cd -- "${ploven_drop%/*}" && pwd -P)
  [ "$ploven_named" = "$ploven_actual" ] || ploven_give_up "line 3 of" \
    "$ploven_config/PLOVEN.CFG names $ploven_named, but the drop file is in $ploven_actual"
}

# Whether word $1 is one of the words after it.
ploven_has_word() {
  ploven_word=$1
  shift
  for ploven_candidate_word; do
    [ "$ploven_candidate_word" != "$ploven_word" ] || return 0
  done
  return 1
}

# Writes the node's caller line with ploven's options "$@" (a source, or --no-number). Sets
# ploven_line_written to yes when ploven wrote a line (exit code 0, or 1: a source that could not
# be read gave a line with no number), and to no when it wrote none (exit code 3: a full disk,
# say; or any other), so that the line of an earlier call may be there still: ploven has made
# its digits blanks where it could, and said in the log whether it could.
ploven_write_caller_line() {
  ploven_written=0
  # A line of a source gets a time limit: the board's, or else the kit's, which the log names.
  if [ "$1" != --no-number ] && [ "$1" != --keep-minutes ] &&
    ! ploven_has_word --time-limit "$@"; then
    set -- "$@" --time-limit "$PLOVEN_TIME_LIMIT"
    ploven_note "time limit $PLOVEN_TIME_LIMIT minutes (PLOVEN_TIME_LIMIT): the board gives" \
      "the caller line none"
  fi
  # What ploven says goes to the log as the notes do (callerline runs as root under mgetty).
  {
    ploven_said=$("$PLOVEN" callerline -C "$ploven_config" --task "$ploven_node" "$@" 2>&1 >&3) ||
      ploven_written=$?
  } 3>&1
  [ -z "$ploven_said" ] || printf '%s\n' "$ploven_said" | ploven_append_log || true
  case $ploven_written in
    0) ploven_line_written=yes ;;
    1)
      ploven_line_written=yes
      ploven_note "ploven callerline ${1%%=*} failed (exit 1); see the lines above"
      ;;
    *)
      ploven_line_written=no
      ploven_note "ploven callerline ${1%%=*} wrote no caller line (exit $ploven_written); see the" \
        "lines above"
      ;;
  esac
}

# Tells the caller that this call cannot be verified, because its caller line could not be
# written, and ends the wrapper before the door with exit code 2.
ploven_cannot_verify() {
  ploven_note "this call's caller line was not written: the door is not run"
  ploven_tell "Caller ID: verification is not possible on this call."
  exit 2
}

# The caller line was written before the door, often before the caller was known (mgetty's
# login, a DOS front end), with a time limit that may be less than the minutes the board gives
# him now, line 19 of his drop file: the door would cut them to it. Board data, not caller text,
# decides: ploven raises field 4 alone, where the door would cut, to his minutes plus the node's
# used minutes, so that no verification takes minutes away. A limit that must be raised and
# cannot be runs no door on this call, and the line, this call's, gets no number.
ploven_keep_minutes() {
  ploven_write_caller_line --keep-minutes
  [ "$ploven_line_written" != no ] || {
    ploven_note "the caller line's time limit could not be raised: the door is not run, so that" \
      "it cuts no minutes"
    ploven_write_caller_line --no-number
    ploven_tell "Caller ID: verification is not possible on this call."
    exit 2
  }
}

# Runs the door in the node's configuration directory; sets ploven_code to its exit code.
ploven_run_door() {
  ploven_errors_to_log ploven_door_in_node_directory
  ploven_code=$ploven_status
}

ploven_door_in_node_directory() {
  (cd "$ploven_config" && TASK=$ploven_node exec "$PLOVCHK") </dev/null
}

# Line $1 of the drop file as the door reads it, its bytes as they are, for the board's tools
# (empty when the file has no such line). Never for a note: see ploven_drop_shown.
ploven_drop_line() {
  ploven_errors_to_log "$PLOVEN" dropfile "$ploven_drop" --line "$1"
}

# Line $1 of the drop file in its shown form, for a note: blanks as a middle dot, control codes
# as ^ and a letter (ESC as ^[), a byte from 128 up as \xNN; "(no line N)" where ploven reads
# none (its reason is in the log), so that a note never shows an empty value.
ploven_drop_shown() {
  ploven_errors_to_log "$PLOVEN" dropfile "$ploven_drop" --line "$1" --visible
  [ "$ploven_status" = 0 ] || printf '(no line %s)' "$1"
}

# A drop-file value as the caller may be told it: a number (digits, a sign, a point), else
# nothing. The wrapper tells the caller no text of the board's or of his own.
ploven_told_number() {
  case $1 in
    '' | *[!0-9.-]*) ;;
    *) printf '%s' "$1" ;;
  esac
}

# What the caller is told of his new access: what the rewritten drop file says, lines 15 and 19.
ploven_tell_access() {
  ploven_level=$(ploven_told_number "$ploven_level_after")
  ploven_minutes=$(ploven_told_number "$ploven_minutes_after")
  if [ -n "$ploven_level" ] && [ -n "$ploven_minutes" ]; then
    ploven_tell "Caller ID: your number is verified. Welcome: your access level is now" \
      "$ploven_level, with $ploven_minutes minutes for this call."
  else
    ploven_tell "Caller ID: your number is verified. Welcome: your access has been changed."
  fi
}

# Tells the caller what the door found. The door rewrites the drop file for a caller verified
# just now, but may fail to (a line it cannot copy, a full disk): the caller is told of new
# access only when line 15 or 19 did change, and then what they say, and the board's
# ploven_apply is called only then, with the new level (line 15), the new minutes (line 19), the
# minutes line 19 gave before the door, and the caller's name (line 10), each as the drop file
# holds it now.
ploven_act() {
  case $ploven_code in
    100)
      ploven_level_after=$(ploven_drop_line 15)
      ploven_minutes_after=$(ploven_drop_line 19)
      if [ "$ploven_level_after" = "$ploven_level_before" ] &&
        [ "$ploven_minutes_after" = "$ploven_minutes_before" ]; then
        ploven_tell "Caller ID: your number is verified. Your access stays as it was on this" \
          "call; the sysop has been told."
        ploven_note "verified now, but DOOR.SYS still gives level $(ploven_drop_shown 15)," \
          "$(ploven_drop_shown 19) minutes: the door did not rewrite it (ploven explain says" \
          "why); nothing applied"
        return 0
      fi
      ploven_tell_access
      ploven_note "verified now: level $(ploven_drop_shown 15), $(ploven_drop_shown 19) minutes"
      ploven_apply "$ploven_level_after" "$ploven_minutes_after" "$ploven_minutes_before" \
        "$(ploven_drop_line 10)"
      ;;
    90)
      ploven_tell "Caller ID: your number was verified on an earlier call."
      ploven_note "verified before"
      ;;
    0)
      ploven_tell "Caller ID: your number could not be verified on this call."
      ploven_note "not verified"
      ;;
    *)
      ploven_tell "The caller-ID check is not available right now."
      ploven_note "the door did not run as it should: exit code $ploven_code"
      ;;
  esac
}

# One call: node $1, the drop file in directory $2. The caller line is this call's alone: the
# board's source writes it first (where the board is one), and after the door it holds no
# number again, so that it can verify nobody else. A caller line that the board's step could not
# write runs no door: the line there may be an earlier call's. Exits with the door's exit code.
ploven_call() {
  ploven_set_node "$1"
  ploven_find_drop_file "$2"
  ploven_check_node_directory
  ploven_level_before=$(ploven_drop_line 15)
  ploven_minutes_before=$(ploven_drop_line 19)
  ploven_line_written=
  if command -v ploven_before_door >/dev/null 2>&1; then ploven_before_door; fi
  [ "$ploven_line_written" != no ] || ploven_cannot_verify
  ploven_keep_minutes
  ploven_run_door
  ploven_write_caller_line --no-number
  ploven_act
  exit "$ploven_code"
}
