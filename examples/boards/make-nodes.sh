#!/bin/sh
# Makes the per-node configuration directories of a board: node<N>/PLOVEN.CFG for nodes 1 to
# COUNT under the wrappers' PLOVEN_NODES directory, with the directories they name and each
# node's batch file with a caller line of no number. An existing PLOVEN.CFG is left alone.
#
#   make-nodes.sh COUNT NODES_DIR NODE_DIR_PATTERN BBS_DIR [LEVEL [BONUS]]
#
# NODE_DIR_PATTERN is the directory where the board writes a node's drop file, with {N} for
# the node number and {XX} for it in two hexadecimal digits; it must end with a "/".
# BBS_DIR gets callerid/ (the batch files), data/MWORK/PLOVEN.DAT (the register) and
# logs/PLOVEN.LOG (the call log). LEVEL (default 50) and BONUS (default 30) are lines 5 and 6.
#   make-nodes.sh 4 /srv/bbs/ploven '/sbbs/node{N}/' /srv/bbs
set -eu

usage() {
  echo "usage: $0 COUNT NODES_DIR NODE_DIR_PATTERN BBS_DIR [LEVEL [BONUS]]" >&2
  exit 2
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

mkdir -p "$bbs/callerid" "$bbs/data/MWORK" "$bbs/logs"
[ -e "$bbs/data/MWORK/PLOVEN.DAT" ] || : >"$bbs/data/MWORK/PLOVEN.DAT"

node=1
while [ "$node" -le "$count" ]; do
  hex=$(printf '%02x' "$node")
  node_dir=$(printf '%s\n' "$pattern" | sed "s/{N}/$node/g; s/{XX}/$hex/g")
  config="$nodes/node$node"
  mkdir -p "$config"
  if [ -e "$config/PLOVEN.CFG" ]; then
    echo "$config/PLOVEN.CFG: kept as it is"
  else
    printf '%s\r\n' "$bbs/callerid/" "$bbs/data/" "$node_dir" "$bbs/logs/PLOVEN.LOG" \
      "$level" "$bonus" >"$config/PLOVEN.CFG"
    echo "$config/PLOVEN.CFG: node directory $node_dir"
  fi
  batch="$bbs/callerid/DERIZ$node.BAT"
  [ -e "$batch" ] || printf 'REM CID 01-01-1980 60 00:00 %s \r\n' "$node" >"$batch"
  node=$((node + 1))
done
