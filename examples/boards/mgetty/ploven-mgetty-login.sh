#!/bin/sh
# mgetty's login program for a node whose caller ID mgetty reads from the modem: writes the
# node's caller line from CALLER_ID (none: a line with no number), then starts the program that
# follows, the board's own login. In /etc/mgetty/login.config (or the port's login-conf-file):
#   * - - /usr/local/lib/ploven/mgetty/ploven-mgetty-login.sh 1 /usr/bin/login @
set -eu
here=$(dirname -- "$(readlink -f -- "$0")")
# shellcheck source=SCRIPTDIR/../lib/ploven-common.sh
. "$here/../lib/ploven-common.sh"

[ $# -ge 2 ] || ploven_give_up "usage: $0 NODE PROGRAM [ARGUMENT...]"
ploven_set_node "$1"
shift
ploven_write_caller_line --caller-id-env
exec "$@"
