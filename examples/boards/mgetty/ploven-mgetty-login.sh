#!/bin/sh
# mgetty's login program for a node whose caller ID mgetty reads from the modem: writes the
# node's caller line from mgetty's CALLER_ID, or from the \Y argument that follows --caller-id
# (none, or a report it could not read: a line with no number), runs the program that follows,
# the board's own login, and when that ends (the call is over, or the line hung up) gives the
# caller line no number again, so that the number can verify nobody after this call. A caller
# line that cannot be written (a full disk) is told to the caller, who cannot be verified on this
# call, and noted; the login still runs, and the door finds no number in the old line, whose
# digits ploven made blanks (the log says if it could not).
# In /etc/mgetty/login.config (or the port's login-conf-file), the number from CALLER_ID:
#   * - - /srv/bbs/boards/mgetty/ploven-mgetty-login.sh 1 /usr/bin/login @
# or from the argument that mgetty puts for \Y (the same value; it always takes its place, even
# when empty, while @ gives no argument for an empty login name):
#   * - - /srv/bbs/boards/mgetty/ploven-mgetty-login.sh 1 --caller-id \Y /usr/bin/login @
#   PLOVEN_COUNTRY_CODE  a country code to drop from the number (1 for +15554445555), for
#                        boards whose callers type the number without it
set -eu
here=$(dirname -- "$(readlink -f -- "$0")")
# shellcheck source=SCRIPTDIR/../lib/ploven-common.sh
. "$here/../lib/ploven-common.sh"

ploven_usage="usage: $0 NODE [--caller-id VALUE] PROGRAM [ARGUMENT...]"
[ $# -ge 2 ] || ploven_give_up "$ploven_usage"
ploven_set_node "$1"
shift
# The number's source: mgetty's \Y argument, or else CALLER_ID.
ploven_source=--caller-id-env
if [ "$1" = --caller-id ]; then
  [ $# -ge 3 ] || ploven_give_up "$ploven_usage"
  # A path here is the program: login.config lacks the \Y, and what follows would be @, the name
  # the caller typed, run as the program.
  case $2 in
    /*) ploven_give_up "--caller-id is not followed by \\Y in login.config; $ploven_usage" ;;
  esac
  ploven_source="--caller-id=$2"
  shift 2
fi
# Caught, not ignored: the login and the board still get the hang-up themselves.
trap 'ploven_write_caller_line --no-number; exit 129' HUP
trap 'ploven_write_caller_line --no-number; exit 143' TERM
if [ -n "${PLOVEN_COUNTRY_CODE:-}" ]; then
  ploven_write_caller_line "$ploven_source" --drop-country-code "$PLOVEN_COUNTRY_CODE"
else
  ploven_write_caller_line "$ploven_source"
fi
if [ "$ploven_line_written" = no ]; then
  ploven_note "this call's caller line was not written: the caller cannot be verified on it"
  ploven_tell "Caller ID: verification is not possible on this call."
fi
ploven_code=0
"$@" || ploven_code=$?
ploven_write_caller_line --no-number
exit "$ploven_code"
