#!/usr/bin/env bash
# CI: build the release programs and the ARM ones, make their .debs, and check what each holds,
# what it says about itself, that dpkg installs and removes it, and that the installed programs
# (under qemu-user for ARM) and pages work; and what the Windows .zip holds.
set -euo pipefail
cd "$(dirname "$0")/.."

. .ci/lib.sh
need=($(build_needs) $(packages_needs))
need_packages "${need[@]}"

scratch=$(mktemp -d)
installed_here=no
cleanup() {
  if [ "$installed_here" = yes ]; then dpkg -r ploven >/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

passed=0
failed=0
check() {  # check DESCRIPTION COMMAND...: runs the command, counts and reports the result
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what" >&2
  fi
}

# check_deb PRESET PACKAGE_PRESET ARCHITECTURE RUNNER: builds the preset's programs, makes its
# .deb and checks it; RUNNER (empty for the host's own programs) runs the programs, qemu-user for
# an ARM build.
check_deb() {
  local preset=$1 package_preset=$2 arch=$3 runner=$4
  local build=build/$preset
  local tag="[$arch]"
  echo "== the .deb for $arch"
  # The release tree that .ci/run's other stages may be using meanwhile is not configured again.
  if [ "$preset" != release ] || [ ! -f "$build/CMakeCache.txt" ]; then
    cmake --preset "$preset" >/dev/null
  fi
  cmake --build --preset "$preset" -j "$(jobs)" --target plovchk vornaq ploven ploven_man_pages
  rm -f "$build"/ploven_*.deb
  cpack --preset "$package_preset"
  local version deb
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  deb=$build/ploven_${version}_${arch}.deb
  [ -f "$deb" ] || { echo "no $deb" >&2; failed=$((failed + 1)); return; }
  local s=$scratch/$arch
  rm -rf "$s"
  mkdir -p "$s"

  # Contents: the three programs and nothing else in usr/bin, the pages, the docs, the whole board.
  dpkg-deb -c "$deb" | tee "$s/contents" | awk '{ print $6 }' >"$s/paths"
  has_path() { grep -qxF "./$1" "$s/paths"; }
  program_line() { grep -qE "^-rwxr-xr-x root/root .* \./usr/bin/$1\$" "$s/contents"; }
  check "$tag plovchk in usr/bin, root's, mode 755" program_line plovchk
  check "$tag vornaq in usr/bin, root's, mode 755" program_line vornaq
  check "$tag ploven in usr/bin, root's, mode 755" program_line ploven
  only_programs() { [ "$(grep -c '^\./usr/bin/.' "$s/paths")" = 3 ]; }
  check "$tag nothing but the three programs in usr/bin" only_programs
  local path file
  for path in usr/share/man/man1/plovchk.1.gz usr/share/man/man1/vornaq.1.gz \
    usr/share/man/man1/ploven.1.gz \
    usr/share/doc/ploven/manual.md usr/share/doc/ploven/README.md usr/share/doc/ploven/copyright \
    usr/share/doc/ploven/examples/boards/make-nodes.sh; do
    check "$tag $path in the .deb" has_path "$path"
  done
  while IFS= read -r file; do
    check "$tag example board file $file in the .deb" has_path "usr/share/doc/ploven/examples/bbs/$file"
  done < <(cd examples/bbs && find . -type f | sed 's|^\./||' | sort)

  # Control fields. On the host only the sysop's tool links the C library dynamically; the ARM
  # builds are all static.
  dpkg-deb -I "$deb"
  field() { dpkg-deb -f "$deb" "$1"; }
  field_is() { [ "$(field "$1")" = "$2" ]; }
  field_matches() { field "$1" | grep -qE "$2"; }
  check "$tag Package is ploven" field_is Package ploven
  check "$tag Version is $version" field_is Version "$version"
  check "$tag Architecture is $arch" field_is Architecture "$arch"
  check "$tag Section is comm or misc" field_matches Section '^(comm|misc)$'
  check "$tag Maintainer is a name and an address" field_matches Maintainer '^[^<]+ <[^>@]+@[^>]+>$'
  if [ -z "$runner" ]; then
    check "$tag Depends names libc6" field_matches Depends '(^|, )libc6( |,|$)'
  else
    check "$tag no Depends (static programs)" field_is Depends ""
  fi
  no_cxx_runtime() { ! field Depends | grep -qE 'libstdc\+\+|libgcc'; }
  check "$tag Depends needs no C++ runtime (linked in)" no_cxx_runtime
  check "$tag Description has a summary" field_matches Description '^[^ ].+'

  # Unpacked into a scratch root: the files are the source's bytes.
  local root=$s/root
  dpkg-deb -x "$deb" "$root"
  # The door and the rebuild load no shared library on any Linux host: the C library is in them.
  static_program() { readelf -d "$root/usr/bin/$1" >"$s/dynamic" && ! grep -q '(NEEDED)' "$s/dynamic"; }
  check "$tag plovchk needs no shared library" static_program plovchk
  check "$tag vornaq needs no shared library" static_program vornaq
  local doc=$root/usr/share/doc/ploven
  check "$tag example board unpacked byte for byte" diff -r examples/bbs "$doc/examples/bbs"
  check "$tag manual unpacked byte for byte" cmp docs/manual.md "$doc/manual.md"
  check "$tag README unpacked byte for byte" cmp README.md "$doc/README.md"
  check "$tag copyright unpacked byte for byte" cmp packaging/copyright "$doc/copyright"
  check "$tag board wrappers executable" test -x "$doc/examples/boards/synchronet/ploven-sbbs.sh"
  same_page() { cmp "docs/$1" <(gzip -dc "$root/usr/share/man/man1/$1.gz"); }
  check "$tag plovchk.1.gz holds docs/plovchk.1" same_page plovchk.1
  check "$tag vornaq.1.gz holds docs/vornaq.1" same_page vornaq.1
  check "$tag ploven.1.gz holds docs/ploven.1" same_page ploven.1

  # The unpacked door on a copy of the unpacked example board: newly verified, then known.
  door_exit() {  # door_exit BOARD PROGRAM: prints the door's exit code for the caller on node 1
    local code=0
    (cd "$1" && TASK=1 $runner "$2") || code=$?
    echo "$code"
  }
  cp -r "$doc/examples/bbs" "$s/board"
  check "$tag door's first call: exit code 100" [ "$(door_exit "$s/board" "$root/usr/bin/plovchk")" = 100 ]
  check "$tag door's second call: exit code 90" [ "$(door_exit "$s/board" "$root/usr/bin/plovchk")" = 90 ]
  registered() { [ "$(tail -c 12 "$s/board/DATA/MWORK/PLOVEN.DAT" | od -An -c | tr -s ' ')" = \
    " 5 5 5 1 2 3 4 5 6 7 \r \n" ]; }
  check "$tag door registered the caller" registered

  # The unpacked sysop's tool on a fresh copy of the board: check finds nothing, explain
  # predicts the door's 100 and changes nothing, remove takes the caller out again.
  cp -r "$doc/examples/bbs" "$s/board3"
  sysop() { (cd "$s/board3" && TASK=1 $runner "$root/usr/bin/ploven" "$@"); }
  version_line() { [ "$(sysop --version)" = "ploven 1.1" ]; }
  check "$tag ploven --version" version_line
  check "$tag ploven check finds nothing in the example board" sysop check
  predicts_100() {
    local report
    report=$(sysop explain --json) && grep -q '"exit_code": 100' <<<"$report" &&
      diff -r "$doc/examples/bbs" "$s/board3"
  }
  check "$tag ploven explain predicts 100 and changes nothing" predicts_100
  removed_again() {
    [ "$(door_exit "$s/board3" "$root/usr/bin/plovchk")" = 100 ] && sysop remove 555-123-4567 >/dev/null &&
      [ "$(door_exit "$s/board3" "$root/usr/bin/plovchk")" = 100 ]
  }
  check "$tag ploven remove: the caller verified again" removed_again

  # The unpacked rebuild tool on a small register: its banner, and the log's two numbers.
  mkdir "$s/rebuild"
  printf '%s\r\n' - - "$doc/examples/bbs/LOGS/PLOVEN.LOG" >"$s/rebuild/PLOVEN.CFG"
  : >"$s/rebuild/PLOVEN.DAT"
  (cd "$s/rebuild" && $runner "$root/usr/bin/vornaq") >"$s/vornaq.out" 2>&1
  check "$tag vornaq prints its banner" grep -qx 'VORNAQ VERSION 1.1 BY ORTELLAN' "$s/vornaq.out"
  no_error() { ! grep -q '^Error' "$s/vornaq.out"; }
  check "$tag vornaq reports no error" no_error
  check "$tag vornaq rebuilt the register" cmp "$s/rebuild/PLOVEN.DAT" <(printf '5559876543\r\n5550001111\r\n')

  # The unpacked manual pages render, without warnings.
  page_renders() {  # page_renders NAME
    local page=$root/usr/share/man/man1/$1.1.gz out
    out=$(MANWIDTH=80 man --warnings -P cat -l "$page" 2>"$s/man.err") &&
      [ ! -s "$s/man.err" ] && grep -q '^NAME' <<<"$out" && grep -q "^ *$1 " <<<"$out"
  }
  check "$tag man -l renders plovchk.1.gz" page_renders plovchk
  check "$tag man -l renders vornaq.1.gz" page_renders vornaq
  check "$tag man -l renders ploven.1.gz" page_renders ploven

  # dpkg accepts it: install, the programs are on the path, remove, they are gone. A package of
  # another architecture goes in with --force-architecture, and its programs run under qemu.
  local force=()
  [ -n "$runner" ] && force=(--force-architecture)
  if [ "$(id -u)" != 0 ]; then
    echo "== not root: dpkg -i and dpkg -r not tried"
  elif dpkg-query -W -f='${Status}' ploven 2>/dev/null | grep -q 'ok installed'; then
    echo "== ploven is installed on this machine already: dpkg -i and dpkg -r not tried"
  else
    echo "== dpkg -i and dpkg -r ($arch)"
    dpkg "${force[@]}" -i "$deb"
    installed_here=yes
    check "$tag dpkg status: install ok installed" \
      [ "$(dpkg-query -W -f='${Status}' ploven)" = "install ok installed" ]
    cp -r examples/bbs "$s/board2"
    check "$tag installed door on the example board: exit code 100" \
      [ "$(door_exit "$s/board2" /usr/bin/plovchk)" = 100 ]
    check "$tag installed vornaq on the path" bash -c 'command -v vornaq | grep -qx /usr/bin/vornaq'
    check "$tag installed ploven on the path" bash -c 'command -v ploven | grep -qx /usr/bin/ploven'
    dpkg -r ploven
    installed_here=no
    not_installed() { ! dpkg-query -W -f='${Status}' ploven 2>/dev/null | grep -q 'ok installed'; }
    check "$tag dpkg removed ploven" not_installed
    check "$tag programs gone after dpkg -r" \
      bash -c '[ ! -e /usr/bin/plovchk ] && [ ! -e /usr/bin/vornaq ] && [ ! -e /usr/bin/ploven ]'
  fi
}

check_deb release deb "$(dpkg --print-architecture)" ""
check_deb aarch64 deb-arm64 arm64 qemu-aarch64
check_deb armhf deb-armhf armhf qemu-arm

# The Windows .zip.
echo "== the .zip"
cmake --preset windows
cmake --build --preset windows -j "$(jobs)"
rm -f build/windows/ploven-*.zip
cpack --preset zip
zip=$(ls build/windows/ploven-*.zip)
unzip -l "$zip" | tee "$scratch/zip.list"
in_zip() { grep -qE "^ *[0-9]+ +[-0-9]+ +[0-9:]+ +[^/]+/$1\$" "$scratch/zip.list"; }
check "zip: bin/plovchk" in_zip 'bin/plovchk(\.exe)?'
check "zip: bin/vornaq" in_zip 'bin/vornaq(\.exe)?'
check "zip: bin/ploven" in_zip 'bin/ploven(\.exe)?'
check "zip: plovchk.1" in_zip 'share/man/man1/plovchk\.1(\.gz)?'
check "zip: vornaq.1" in_zip 'share/man/man1/vornaq\.1(\.gz)?'
check "zip: ploven.1" in_zip 'share/man/man1/ploven\.1(\.gz)?'
check "zip: manual" in_zip 'share/doc/ploven/manual\.md'
while IFS= read -r file; do
  check "zip: example board file $file" in_zip "share/doc/ploven/examples/bbs/$file"
done < <(cd examples/bbs && find . -type f | sed 's|^\./||' | sort)

echo "packages: $passed passed, $failed failed"
[ "$failed" = 0 ]
