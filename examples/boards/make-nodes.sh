#!/bin/sh
# Makes the per-node configuration directories of a board: node<N>/PLOVEN.CFG for nodes 1 to
# COUNT under the wrappers' PLOVEN_NODES directory, with the directories they name, each node's
# batch file with a caller line of no number, and the wrappers' log wrapper.log. An existing
# PLOVEN.CFG is left alone.
#
#   make-nodes.sh [-u USER] COUNT NODES_DIR NODE_DIR_PATTERN BBS_DIR [LEVEL [BONUS]]
#
# USER is the board's user, who runs the door: every directory and file made is given to USER
# and USER's group, so that the door can read and write them. Run as root, USER must be given
# (otherwise every file would be root's, and the door could not write the register).
# NODE_DIR_PATTERN is the directory where the board writes a node's drop file, with {N} for
# the node number and {XX} for it in two hexadecimal digits; it must end with a "/".
# BBS_DIR gets callerid/ (the batch files), data/MWORK/PLOVEN.DAT (the register) and
# logs/PLOVEN.LOG (the call log). LEVEL (default 50) and BONUS (default 30) are lines 5 and 6.
#   make-nodes.sh 4 /srv/bbs/ploven '/sbbs/node{N}/' /srv/bbs
set -eu

usage() {
  echo "usage: $0 [-u USER] COUNT NODES_DIR NODE_DIR_PATTERN BBS_DIR [LEVEL [BONUS]]" >&2
  exit 2
}
owner=
if [ "${1:-}" = -u ]; then
  [ $# -ge 2 ] || usage
  owner=$2
  shift 2
  group=$(id -gn -- "$owner") || { echo "$0: $owner: no such user" >&2; exit 2; }
elif [ "$(id -u)" -eq 0 ]; then
  echo "$0: run as root, give the board's user with -u USER (the door runs as that user)" >&2
  exit 2
fi
# Made for USER: given to USER (when given) and readable by the board's other programs.
umask 022
made=
make_dir() {
  [ -d "$1" ] || { mkdir -p -- "$1" && made="$made$1
"; }
}
made_file() {
  made="$made$1
"
}
if [ $# -lt 4 ] || [ $# -gt 6 ]; then usage; fi
count=$1 nodes=$2 pattern=$3 bbs=$4 level=${5:-50} bonus=${6:-30}
case $count in '' | *[!0-9]*) echo "$0: COUNT must be digits" >&2; exit 2 ;; esac
if [ "$count" -lt 1 ] || [ "$count" -gt 9999 ]; then
  echo "$0: COUNT must be 1 to 9999" >&2
  exit 2
fi
case $pattern in */) ;; *) echo "$0: NODE_DIR_PATTERN must end with /" >&2; exit 2 ;; esac
case $level in *"$(printf '\r')"* | '') echo "$0: LEVEL must be a line of text" >&2; exit 2 ;; esac
case $bonus in '' | *[!0-9-]*) echo "$0: BONUS must be a whole number" >&2; exit 2 ;; esac
for name in "$nodes" "$bbs"; do
  case $name in /*) ;; *) echo "$0: $name: give the full path" >&2; exit 2 ;; esac
done

for dir in "$bbs" "$bbs/callerid" "$bbs/data" "$bbs/data/MWORK" "$bbs/logs" "$nodes"; do
  make_dir "$dir"
done
# The wrappers' log: made here, so that it is the board user's even when mgetty's login program,
# which runs as root, is the first to write to it.
if [ ! -e "$nodes/wrapper.log" ]; then
  : >"$nodes/wrapper.log"
  made_file "$nodes/wrapper.log"
fi
if [ ! -e "$bbs/data/MWORK/PLOVEN.DAT" ]; then
  : >"$bbs/data/MWORK/PLOVEN.DAT"
  made_file "$bbs/data/MWORK/PLOVEN.DAT"
fi

node=1
while [ "$node" -le "$count" ]; do
  hex=$(printf '%02x' "$node")
  node_dir=$(printf '%s\n' "$pattern" | sed "s/{N}/$node/g; s/{XX}/$hex/g")
  config="$nodes/node$node"
  make_dir "$config"
  if [ -e "$config/PLOVEN.CFG" ]; then
    echo "$config/PLOVEN.CFG: kept as it is"
  else
    printf '%s\r\n' "$bbs/callerid/" "$bbs/data/" "$node_dir" "$bbs/logs/PLOVEN.LOG" \
      "$level" "$bonus" >"$config/PLOVEN.CFG"
    made_file "$config/PLOVEN.CFG"
    echo "$config/PLOVEN.CFG: node directory $node_dir"
  fi
  batch="$bbs/callerid/DERIZ$node.BAT"
  if [ ! -e "$batch" ]; then
    printf 'REM CID 01-01-1980 60 00:00 %s \r\n' "$node" >"$batch"
    made_file "$batch"
  fi
  node=$((node + 1))
done

# What this run made becomes the board user's; what was there before keeps its owner.
if [ -n "$owner" ] && [ -n "$made" ]; then
  printf '%s' "$made" | while IFS= read -r name; do
    chown -- "$owner:$group" "$name"
  done
  echo "made for $owner:$group"
fi
