#!/bin/sh
# Makes the per-node configuration directories of a board: node<N>/PLOVEN.CFG for nodes 1 to
# COUNT under the wrappers' PLOVEN_NODES directory, with the directories they name, each node's
# batch file with a caller line of no number, and the wrappers' log wrapper.log. What is there
# already is kept as it is.
#
#   make-nodes.sh [-u USER] COUNT NODES_DIR NODE_DIR_PATTERN BBS_DIR [LEVEL [BONUS]]
#
# USER is the board's user, who runs the door: what is made is USER's and USER's group's, so
# that the door can read and write it. Run as root, USER must be given (otherwise every file
# would be root's, and the door could not write the register); run as another user, USER can
# only be that user.
# NODE_DIR_PATTERN is the directory where the board writes a node's drop file, with {N} for
# the node number and {XX} for it in two hexadecimal digits; it must end with a "/".
# BBS_DIR gets callerid/ (the batch files), data/MWORK/PLOVEN.DAT (the register) and
# logs/PLOVEN.LOG (the call log). LEVEL (default 50) and BONUS (default 30) are lines 5 and 6.
#   make-nodes.sh -u bbs 4 /srv/bbs/ploven '/sbbs/node{N}/' /srv/bbs
#
# Who does what. The board's user owns the board's directories, so nothing that user can change
# may lead root anywhere:
# - Run as root for USER, the script works as USER: once its checks have passed, it runs itself
#   again with USER's rights (setpriv --reuid --regid --init-groups --reset-env, in a session of
#   its own with setsid, so that it cannot reach root's terminal), and that run makes every
#   directory and file. Root itself makes only what USER cannot: a missing entry in a directory
#   USER cannot write (BBS_DIR and NODES_DIR in a directory of root's, say), made in place with
#   nothing followed, and only where no directory on the way to it is USER's to change; a
#   directory or file of the board's made so is given to USER (chown -h), and a missing
#   directory above BBS_DIR or NODES_DIR stays root's. Nothing that was there before is given
#   to USER (chowned) or changed. Root runs no copy of this script that USER can change: run
#   the package's, /usr/share/doc/ploven/examples/boards/make-nodes.sh, or one of root's.
#   (--as-user, first, marks the run as USER that root starts: it says only what it makes.)
# - A file is made only where nothing is: exclusively (set -C), never through a name that is
#   there already.
# - Refused, before anything is changed (exit code 2; each refusal names the path): a symbolic
#   link (dangling or not) where one of the board's directories or files belongs, a directory
#   where a file belongs and the other way round, a FIFO or device, a file with several names
#   (hard links); a directory of the board's that USER cannot reach, and callerid/, data/MWORK/
#   or logs/ when USER cannot write in them, as the door and the wrappers must (give it to
#   USER, or let USER write in it); an entry to make in a directory that USER owns but cannot
#   write, or, run as USER, in one USER cannot write; a path with a "." or ".." part; a control
#   character (newline, CR, tab, ESC, ...) in any argument. A directory of the board's owned by
#   someone else, in which USER can do what the board needs, is kept as it is and named, with
#   the chown that gives it to USER if USER should own it. A step that fails midway (something
#   put in a name while the script runs) ends it with exit code 1, and what was made before
#   stays.
set -eu
export LC_ALL=C
unset CDPATH
umask 022
me=make-nodes.sh
script=$0

usage() {
  echo "usage: $me [-u USER] COUNT NODES_DIR NODE_DIR_PATTERN BBS_DIR [LEVEL [BONUS]]" >&2
  exit 2
}
# A wrong argument: nothing was looked at or changed.
bad() {
  printf '%s: %s\n' "$me" "$*" >&2
  exit 2
}
# What the checks found against making the nodes; the script goes on checking, then stops.
refusals=0
refuse() {
  printf '%s: %s\n' "$me" "$*" >&2
  refusals=$((refusals + 1))
}
# A step that failed while the nodes were being made.
fail() {
  printf '%s: %s\n' "$me" "$*" >&2
  exit 1
}
# What the checks say about what is kept: said once, by the run that checks for the sysop.
note() {
  [ "$as_user" = yes ] || printf '%s\n' "$*"
}
# A value as it may be shown: a control character as "?".
shown() {
  printf '%s' "$1" | tr '[:cntrl:]' '?'
}

# ---- The arguments -----------------------------------------------------------------------------

as_user=no
owner=
if [ "${1:-}" = --as-user ]; then  # the run that root starts as the board's user
  as_user=yes
  shift
elif [ "${1:-}" = -u ]; then
  [ $# -ge 2 ] || usage
  owner=$2
  shift 2
fi
if [ $# -lt 4 ] || [ $# -gt 6 ]; then usage; fi
count=$1 nodes=$2 pattern=$3 bbs=$4 level=${5:-50} bonus=${6:-30}
for word in "USER $owner" "COUNT $count" "NODES_DIR $nodes" "NODE_DIR_PATTERN $pattern" \
  "BBS_DIR $bbs" "LEVEL $level" "BONUS $bonus"; do
  case $word in
    *[[:cntrl:]]*)
      bad "${word%% *} $(shown "${word#* }"): holds a control character (a newline, CR, tab," \
        "ESC, ...), which no path or line of the nodes may hold"
      ;;
  esac
done
my_uid=$(id -u)
if [ -n "$owner" ]; then
  uid=$(id -u -- "$owner" 2>/dev/null) || bad "$owner: no such user"
elif [ "$my_uid" -eq 0 ] && [ "$as_user" = no ]; then
  bad "run as root, give the board's user with -u USER (the door runs as that user)"
else
  uid=$my_uid
fi
gid=$(id -g -- "$uid") name=$(id -un -- "$uid") group=$(id -gn -- "$uid")
if [ "$my_uid" -ne 0 ] && [ "$uid" -eq 0 ]; then
  bad "only root can make the nodes for root"
elif [ "$my_uid" -ne 0 ] && [ "$uid" -ne "$my_uid" ]; then
  bad "only root can make the nodes for another user: run this as $name, or as root with" \
    "-u $name"
fi
# root: root checks and makes what the board's user cannot, then runs this as that user.
# self: this run makes everything as its own user (the board's user, or root for root).
if [ "$my_uid" -eq 0 ] && [ "$uid" -ne 0 ]; then mode=root; else mode=self; fi

case $count in '' | *[!0-9]*) bad "COUNT must be digits" ;; esac
if [ "$count" -lt 1 ] || [ "$count" -gt 9999 ]; then bad "COUNT must be 1 to 9999"; fi
case $pattern in */) ;; *) bad "NODE_DIR_PATTERN must end with /" ;; esac
case $level in '') bad "LEVEL must be a line of text" ;; esac
case $bonus in '' | *[!0-9-]*) bad "BONUS must be a whole number" ;; esac
# No "." or ".." part, with "/" or "\" (which the door reads as "/") between the parts.
for word in "NODES_DIR $nodes" "NODE_DIR_PATTERN $pattern" "BBS_DIR $bbs"; do
  case /${word#* }/ in
    *[/\\].[/\\]* | *[/\\]..[/\\]*)
      bad "${word%% *} ${word#* }: holds a \".\" or \"..\" part: give the path without"
      ;;
  esac
done
# The path without repeated or trailing slashes.
tidy() {
  tidy_path=$1
  while :; do
    case $tidy_path in
      *//*) tidy_path=${tidy_path%%//*}/${tidy_path#*//} ;;
      *) break ;;
    esac
  done
  [ "$tidy_path" = / ] || tidy_path=${tidy_path%/}
}
for word in "NODES_DIR $nodes" "BBS_DIR $bbs"; do
  case ${word#* } in /*) ;; *) bad "${word#* }: give the full path" ;; esac
done
tidy "$nodes"
nodes=$tidy_path
tidy "$bbs"
bbs=$tidy_path
[ "$nodes" != / ] || bad "NODES_DIR /: give a directory below /"
[ "$bbs" != / ] || bad "BBS_DIR /: give a directory below /"

# ---- The board's user --------------------------------------------------------------------------

# Runs a command as the board's user, in a session of its own (no terminal of root's to reach).
as_board_user() {
  setsid --wait setpriv --reuid="$uid" --regid="$gid" --init-groups --reset-env -- "$@"
}
# user_can w|x DIR: whether the board's user can make entries in DIR (write and search it), or
# search it.
user_can() {
  if [ "$mode" = self ]; then
    if [ "$1" = w ]; then [ -w "$2" ] && [ -x "$2" ]; else [ -x "$2" ]; fi
  else
    # shellcheck disable=SC2016 # the board's user's shell expands its own arguments
    as_board_user /bin/sh -c 'if [ "$1" = w ]; then [ -w "$2" ] && [ -x "$2" ]; else [ -x "$2" ]; fi' \
      sh "$1" "$2" </dev/null >/dev/null 2>&1
  fi
}
owner_of() {
  stat -L -c %u -- "$1"
}
owner_name_of() {
  stat -L -c %U -- "$1"
}
# Whether the board's user could put something else in the place of an entry of DIR.
user_can_change() {
  [ "$(owner_of "$1")" = "$uid" ] || user_can w "$1"
}
# Whether root may make an entry in the directory DIR: no directory from / down to DIR is one
# whose entries the board's user could change (a sticky directory, such as /tmp, only the
# user's own ones), so no link of the user's leads root elsewhere. Sets `unsafe` when not.
root_may_make_in() {
  chain_dir=$(if cd -P -- "$1"; then pwd -P; fi)
  if [ -z "$chain_dir" ]; then
    unsafe=$1
    return 1
  fi
  chain_child=
  while :; do
    if user_can_change "$chain_dir"; then
      if [ -z "$chain_child" ] || [ ! -k "$chain_dir" ] ||
        [ "$(owner_of "$chain_dir/$chain_child")" = "$uid" ]; then
        unsafe=$chain_dir
        return 1
      fi
    fi
    [ "$chain_dir" != / ] || return 0
    chain_child=${chain_dir##*/}
    chain_dir=${chain_dir%/*}
    [ -n "$chain_dir" ] || chain_dir=/
  done
}
# root_may_make_in, asked once for each directory.
safe_dirs=
root_may_make() {
  case $safe_dirs in *"
$1
"*) return 0 ;; esac
  root_may_make_in "$1" || return 1
  safe_dirs="$safe_dirs
$1
"
}
parent_of() {
  parent=${1%/*}
  [ -n "$parent" ] || parent=/
}

# ---- The checks ----------------------------------------------------------------------------------
#
# Each directory that the nodes need gets a state, in `states` as lines "SR PATH":
#   S  e there already, the board user's; o there already, someone else's; u the board's user
#      makes it; g root makes it and gives it to the board's user; k root makes it and keeps it
#      (above BBS_DIR or NODES_DIR); x refused
#   R  w the board's user can make entries in it (then); x can only search it; - neither
# `dirs` lists the directories to make, in order; `root_items` what root makes, as lines
# "KIND [NODE] PATH" (KIND d a directory given, k one kept, config, batch or empty a file).
states=
dirs=
root_items=
state_of() {
  found=
  while IFS= read -r state_line; do
    if [ "${state_line#?? }" = "$1" ]; then found=${state_line%% *}; fi
  done <<EOF
$states
EOF
}
set_state() {
  states="$states
$1 $2"
}

# What root makes in DIR's parent, whose state is PARENT_STATE; KIND and NODE as in root_items.
# Says, as `made_by`, who makes it: user, root, or nobody (refused).
who_makes() {  # who_makes PATH PARENT_STATE KIND [NODE]
  parent_of "$1"
  case $2 in
    x*) made_by=nobody ;;
    ?w | u* | g*) made_by=user ;;
    e*)
      refuse "$1: cannot be made: $parent is $name's, but $name cannot write in it" \
        "(chmod u+wx '$parent', and run again)"
      made_by=nobody
      ;;
    *)
      if [ "$mode" = self ]; then
        refuse "$1: cannot be made: $name cannot write in $parent (let $name write in it, or" \
          "run this as root with -u $name)"
        made_by=nobody
      elif [ "${2%?}" = o ] && ! root_may_make "$parent"; then
        refuse "$1: not made: $name can change $unsafe, on the way to it, and so lead root" \
          "elsewhere (make it and give it to $name yourself, or keep the board below directories" \
          "that $name cannot change)"
        made_by=nobody
      else
        made_by=root
        root_items="$root_items
$3 ${4:+$4 }$1"
      fi
      ;;
  esac
}

# plan_dir DIR ROLE: DIR, which is one of the board's (ROLE tree), one that the door and the
# wrappers write in (door) or one above them (above).
plan_dir() {
  pd_dir=$1 pd_role=$2
  if [ -L "$pd_dir" ] && [ "$pd_role" != above ]; then
    refuse "$pd_dir: is a symbolic link, which this script neither follows nor replaces" \
      "(remove it and run again; it makes the directory itself)"
    set_state x- "$pd_dir"
  elif [ -e "$pd_dir" ] || [ -L "$pd_dir" ]; then
    if [ ! -d "$pd_dir" ]; then
      refuse "$pd_dir: is not a directory (remove it or give another path, and run again)"
      set_state x- "$pd_dir"
      return 0
    fi
    pd_state=o
    [ "$(owner_of "$pd_dir")" != "$uid" ] || pd_state=e
    if user_can w "$pd_dir"; then
      pd_state=${pd_state}w
    elif user_can x "$pd_dir"; then
      pd_state=${pd_state}x
    else
      refuse "$pd_dir: $name cannot reach it (it, or a directory above it, is closed to $name)," \
        "so the board could not work: let $name search it, and run again"
      set_state x- "$pd_dir"
      return 0
    fi
    if [ "$pd_role" = door ] && [ "$pd_state" = ox ]; then
      refuse "$pd_dir: $(owner_name_of "$pd_dir")'s, and $name cannot write in it, as the door" \
        "and the wrappers must: give it to $name (chown $name: '$pd_dir') or let $name write in" \
        "it, and run again"
    elif [ "$pd_role" = door ] && [ "$pd_state" = ex ]; then
      refuse "$pd_dir: $name's, but $name cannot write in it, as the door and the wrappers must:" \
        "chmod u+wx '$pd_dir', and run again"
    elif [ "$pd_role" != above ] && [ "${pd_state%?}" = o ]; then
      note "$pd_dir: $(owner_name_of "$pd_dir")'s, kept as it is (this script gives no directory" \
        "that was there to $name; if $name is to own it: chown $name: '$pd_dir')"
    fi
    set_state "$pd_state" "$pd_dir"
  else
    parent_of "$pd_dir"
    state_of "$parent"
    if [ "$pd_role" = above ]; then pd_kind=k; else pd_kind=d; fi
    who_makes "$pd_dir" "$found" "$pd_kind"
    case $made_by:$pd_kind in
      nobody:*) set_state x- "$pd_dir" ;;
      user:*) set_state uw "$pd_dir" ;;
      root:d) set_state gw "$pd_dir" ;;
      root:k) set_state k- "$pd_dir" ;;
    esac
    [ "$made_by" != user ] || dirs="$dirs
$pd_dir"
  fi
}

# plan_path DIR ROLE: DIR, after every directory above it that is missing.
plan_path() {
  pp_chain='' pp_dir=$1
  while :; do
    state_of "$pp_dir"
    [ -z "$found" ] || break
    pp_chain="$pp_dir
$pp_chain"
    if [ -e "$pp_dir" ] || [ -L "$pp_dir" ] || [ "$pp_dir" = / ]; then break; fi
    parent_of "$pp_dir"
    pp_dir=$parent
  done
  while IFS= read -r pp_line; do
    [ -n "$pp_line" ] || continue
    if [ "$pp_line" = "$1" ]; then plan_dir "$pp_line" "$2"; else plan_dir "$pp_line" above; fi
  done <<EOF
$pp_chain
EOF
}

# plan_file FILE PARENT_STATE KIND [NODE]: one of the board's files, in a directory whose state
# is PARENT_STATE.
plan_file() {
  if [ -L "$1" ]; then
    refuse "$1: is a symbolic link, which this script neither follows, nor writes through, nor" \
      "keeps (remove it and run again; it makes the file itself)"
  elif [ -e "$1" ]; then
    if [ ! -f "$1" ]; then
      refuse "$1: is not a plain file (a directory, a FIFO or a device): remove it and run again"
    elif [ "$(stat -c %h -- "$1")" -gt 1 ]; then
      refuse "$1: has $(stat -c %h -- "$1") names (hard links), and so may be another file too:" \
        "give it one name (cp it to a new file and mv that over it), and run again"
    fi
  else
    who_makes "$1" "$2" "$3" "${4:-}"
  fi
}

if [ "$mode" = root ]; then
  if ! command -v setpriv >/dev/null || ! command -v setsid >/dev/null; then
    bad "run as root, this works as $name with setpriv and setsid (Debian package util-linux)"
  fi
  if [ ! -f "$script" ] || [ ! -r "$script" ]; then bad "$script: run this script as a file"; fi
  # What root runs must not be the board user's to change (a copy of the kit in the board's
  # directories, say): root would run what that user wrote.
  script_file=$(readlink -f -- "$script")
  parent_of "$script_file"
  # shellcheck disable=SC2016 # the board's user's shell expands its own arguments
  if [ "$(owner_of "$script_file")" = "$uid" ] || ! root_may_make_in "$parent" ||
    as_board_user /bin/sh -c '[ -w "$1" ]' sh "$script_file" </dev/null >/dev/null 2>&1; then
    refuse "$script: $name can change it (or a directory on the way to it), so root would run" \
      "what $name wrote: run a copy that only root can change, such as the package's" \
      "/usr/share/doc/ploven/examples/boards/make-nodes.sh"
  fi
fi

plan_path "$bbs" tree
plan_path "$bbs/callerid" door
plan_path "$bbs/data" tree
plan_path "$bbs/data/MWORK" door
plan_path "$bbs/logs" door
plan_path "$nodes" tree
state_of "$nodes"
nodes_state=$found
state_of "$bbs/callerid"
callerid_state=$found
state_of "$bbs/data/MWORK"
plan_file "$nodes/wrapper.log" "$nodes_state" empty
plan_file "$bbs/data/MWORK/PLOVEN.DAT" "$found" empty
node=1
while [ "$node" -le "$count" ]; do
  config=$nodes/node$node
  if [ -L "$config" ]; then
    refuse "$config: is a symbolic link, which this script neither follows nor replaces" \
      "(remove it and run again; it makes the directory itself)"
    config_state=x-
  elif [ -e "$config" ]; then
    if [ ! -d "$config" ]; then
      refuse "$config: is not a directory (remove it and run again)"
      config_state=x-
    else
      config_state=o
      [ "$(owner_of "$config")" != "$uid" ] || config_state=e
      if [ -e "$config/PLOVEN.CFG" ] || [ -L "$config/PLOVEN.CFG" ]; then
        config_state=${config_state}x  # nothing to make in it
      elif user_can w "$config"; then
        config_state=${config_state}w
      else
        config_state=${config_state}-
      fi
      if [ "${config_state%?}" = o ]; then
        if ! user_can x "$config"; then
          refuse "$config: $name cannot reach it, so the door could not read its PLOVEN.CFG:" \
            "let $name search it, and run again"
          config_state=x-
        else
          note "$config: $(owner_name_of "$config")'s, kept as it is (if $name is to own it:" \
            "chown $name: '$config')"
        fi
      fi
    fi
  else
    who_makes "$config" "$nodes_state" d
    case $made_by in
      nobody) config_state=x- ;;
      user) config_state=uw ;;
      root) config_state=gw ;;
    esac
  fi
  if [ "$config_state" != x- ]; then
    refused_before=$refusals
    plan_file "$config/PLOVEN.CFG" "$config_state" config "$node"
    if [ -e "$config/PLOVEN.CFG" ] && [ "$refusals" = "$refused_before" ]; then
      note "$config/PLOVEN.CFG: kept as it is"
    fi
  fi
  plan_file "$bbs/callerid/DERIZ$node.BAT" "$callerid_state" batch "$node"
  node=$((node + 1))
done
if [ "$refusals" -gt 0 ]; then
  if [ "$as_user" = yes ]; then
    echo "$me: nothing more was changed (what root made for $name stays)" >&2
  else
    echo "$me: nothing was changed" >&2
  fi
  exit 2
fi

# ---- The making ----------------------------------------------------------------------------------

node_dir_of() {
  printf '%s\n' "$pattern" | sed "s/{N}/$1/g; s/{XX}/$(printf '%02x' "$1")/g"
}
# The bytes of a file that is made: KIND config or batch for node NODE, or empty.
contents() {  # contents KIND NODE
  case $1 in
    config)
      printf '%s\r\n' "$bbs/callerid/" "$bbs/data/" "$(node_dir_of "$2")" "$bbs/logs/PLOVEN.LOG" \
        "$level" "$bonus"
      ;;
    batch) printf 'REM CID 01-01-1980 60 00:00 %s \r\n' "$2" ;;
  esac
}
said_made() {  # said_made PATH KIND NODE
  [ "$2" != config ] || echo "$1: node directory $(node_dir_of "$3")"
}

# Root: the entries that the board's user cannot make, each in its directory as root finds it
# then (cd -P), with nothing followed, given to the board's user with chown -h.
if [ "$mode" = root ] && [ -n "$root_items" ]; then
  verified=
  while IFS= read -r item; do
    [ -n "$item" ] || continue
    kind=${item%% *} path=${item#* } node=
    case $kind in config | batch) node=${path%% *} path=${path#* } ;; esac
    parent_of "$path"
    # The directory as it is now, looked at again unless it was already: what no directory on
    # the way to it lets the board's user change, that user cannot change later either.
    physical=$(if cd -P -- "$parent"; then pwd -P; fi)
    [ -n "$physical" ] || fail "$parent: is gone (nothing more was made)"
    case $verified in
      *"
$physical
"*) ;;
      *)
        root_may_make_in "$physical" ||
          fail "$path: not made: $name can now change $unsafe, on the way to it"
        verified="$verified
$physical
"
        ;;
    esac
    (
      cd -P -- "$physical" && [ "$(pwd -P)" = "$physical" ] || exit 1
      set -C
      entry=./${path##*/}
      case $kind in
        d) mkdir -- "$entry" && chown -h -- "$uid:$gid" "$entry" ;;
        k) mkdir -- "$entry" ;;
        *) contents "$kind" "$node" >"$entry" && chown -h -- "$uid:$gid" "$entry" ;;
      esac
    ) || fail "$path: could not be made (what was made before it stays)"
    case $kind in
      k) echo "$path: made, root's (above the board's directories)" ;;
      *)
        echo "$path: made by root for $name:$group ($name cannot write in $parent)"
        said_made "$path" "$kind" "$node"
        ;;
    esac
  done <<EOF
$root_items
EOF
fi
if [ "$mode" = root ]; then
  # Everything else, made by the board's user: this script once more, with that user's rights.
  status=0
  as_board_user /bin/sh -s -- --as-user "$count" "$nodes" "$pattern" "$bbs" "$level" "$bonus" \
    <"$script" || status=$?
  exit "$status"
fi

# The board's user (or root for root): every missing directory and file, made exclusively.
set -C
made=
while IFS= read -r dir; do
  [ -n "$dir" ] || continue
  mkdir -- "$dir" || fail "$dir: could not be made (what was made before it stays)"
  made=yes
done <<EOF
$dirs
EOF
new_file() {  # new_file PATH KIND NODE
  if [ ! -e "$1" ] && [ ! -L "$1" ]; then
    contents "$2" "${3:-}" >"$1" || fail "$1: could not be made (what was made before it stays)"
    made=yes
    said_made "$1" "$2" "${3:-}"
  fi
}
# The wrappers' log: made here, so that it is the board user's even when mgetty's login program,
# which runs as root, is the first to write to it.
new_file "$nodes/wrapper.log" empty
new_file "$bbs/data/MWORK/PLOVEN.DAT" empty
node=1
while [ "$node" -le "$count" ]; do
  config=$nodes/node$node
  if [ ! -e "$config" ] && [ ! -L "$config" ]; then
    mkdir -- "$config" || fail "$config: could not be made (what was made before it stays)"
    made=yes
  fi
  new_file "$config/PLOVEN.CFG" config "$node"
  new_file "$bbs/callerid/DERIZ$node.BAT" batch "$node"
  node=$((node + 1))
done
[ -z "$made" ] || echo "made by $name:$(id -gn)"
