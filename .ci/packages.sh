#!/usr/bin/env bash
# CI: build the release programs, make the .deb, and check what it holds, what it says about
# itself, that dpkg installs and removes it, and that the installed programs and pages work.
# Checks the Windows .zip too where the mingw-w64 cross compiler is installed.
set -euo pipefail
cd "$(dirname "$0")/.."

. .ci/lib.sh
need=($(build_needs))
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v man >/dev/null || need+=(man-db)
command -v unzip >/dev/null || need+=(unzip)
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

echo "== the .deb"
cmake --preset release
cmake --build --preset release --target plovchk vornaq ploven_man_pages
rm -f build/release/ploven_*.deb
cpack --preset deb
arch=$(dpkg --print-architecture)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
deb=build/release/ploven_${version}_${arch}.deb
[ -f "$deb" ] || { echo "no $deb" >&2; exit 1; }

# Contents: the two programs and nothing else in usr/bin, the pages, the docs, the whole board.
dpkg-deb -c "$deb" | tee "$scratch/contents" | awk '{ print $6 }' >"$scratch/paths"
has_path() { grep -qxF "./$1" "$scratch/paths"; }
program_line() { grep -qE "^-rwxr-xr-x root/root .* \./usr/bin/$1\$" "$scratch/contents"; }
check "plovchk in usr/bin, root's, mode 755" program_line plovchk
check "vornaq in usr/bin, root's, mode 755" program_line vornaq
only_programs() { [ "$(grep -c '^\./usr/bin/.' "$scratch/paths")" = 2 ]; }
check "nothing but the two programs in usr/bin" only_programs
for path in usr/share/man/man1/plovchk.1.gz usr/share/man/man1/vornaq.1.gz \
  usr/share/doc/ploven/manual.md usr/share/doc/ploven/README.md; do
  check "$path in the .deb" has_path "$path"
done
while IFS= read -r file; do
  check "example board file $file in the .deb" has_path "usr/share/doc/ploven/examples/bbs/$file"
done < <(cd examples/bbs && find . -type f | sed 's|^\./||' | sort)

# Control fields.
dpkg-deb -I "$deb"
field() { dpkg-deb -f "$deb" "$1"; }
field_is() { [ "$(field "$1")" = "$2" ]; }
field_matches() { field "$1" | grep -qE "$2"; }
check "Package is ploven" field_is Package ploven
check "Version is $version" field_is Version "$version"
check "Architecture is $arch" field_is Architecture "$arch"
check "Section is comm or misc" field_matches Section '^(comm|misc)$'
check "Maintainer is a name and an address" field_matches Maintainer '^[^<]+ <[^>@]+@[^>]+>$'
check "Depends names libc6" field_matches Depends '(^|, )libc6( |,|$)'
no_cxx_runtime() { ! field Depends | grep -qE 'libstdc\+\+|libgcc'; }
check "Depends needs no C++ runtime (linked in)" no_cxx_runtime
check "Description has a summary" field_matches Description '^[^ ].+'

# Unpacked into a scratch root: the files are the source's bytes.
root=$scratch/root
dpkg-deb -x "$deb" "$root"
doc=$root/usr/share/doc/ploven
check "example board unpacked byte for byte" diff -r examples/bbs "$doc/examples/bbs"
check "manual unpacked byte for byte" cmp docs/manual.md "$doc/manual.md"
check "README unpacked byte for byte" cmp README.md "$doc/README.md"
same_page() { cmp "docs/$1" <(gzip -dc "$root/usr/share/man/man1/$1.gz"); }
check "plovchk.1.gz holds docs/plovchk.1" same_page plovchk.1
check "vornaq.1.gz holds docs/vornaq.1" same_page vornaq.1

# The unpacked door on a copy of the unpacked example board: newly verified, then known.
door_exit() {  # door_exit BOARD PROGRAM: prints the door's exit code for the caller on node 1
  local code=0
  (cd "$1" && TASK=1 "$2") || code=$?
  echo "$code"
}
cp -r "$doc/examples/bbs" "$scratch/board"
check "door's first call: exit code 100" [ "$(door_exit "$scratch/board" "$root/usr/bin/plovchk")" = 100 ]
check "door's second call: exit code 90" [ "$(door_exit "$scratch/board" "$root/usr/bin/plovchk")" = 90 ]
registered() { [ "$(tail -c 12 "$scratch/board/DATA/MWORK/PLOVEN.DAT" | od -An -c | tr -s ' ')" = \
  " 5 5 5 1 2 3 4 5 6 7 \r \n" ]; }
check "door registered the caller" registered

# The unpacked rebuild tool on a small register: its banner, and the log's two numbers.
mkdir "$scratch/rebuild"
printf '%s\r\n' - - "$doc/examples/bbs/LOGS/PLOVEN.LOG" >"$scratch/rebuild/PLOVEN.CFG"
: >"$scratch/rebuild/PLOVEN.DAT"
(cd "$scratch/rebuild" && "$root/usr/bin/vornaq") >"$scratch/vornaq.out" 2>&1
check "vornaq prints its banner" grep -qx 'VORNAQ VERSION 1.1 BY ORTELLAN' "$scratch/vornaq.out"
no_error() { ! grep -q '^Error' "$scratch/vornaq.out"; }
check "vornaq reports no error" no_error
check "vornaq rebuilt the register" cmp "$scratch/rebuild/PLOVEN.DAT" <(printf '5559876543\r\n5550001111\r\n')

# The unpacked manual pages render, without warnings.
page_renders() {  # page_renders NAME
  local page=$root/usr/share/man/man1/$1.1.gz out
  out=$(MANWIDTH=80 man --warnings -P cat -l "$page" 2>"$scratch/man.err") &&
    [ ! -s "$scratch/man.err" ] && grep -q '^NAME' <<<"$out" && grep -q "^ *$1 " <<<"$out"
}
check "man -l renders plovchk.1.gz" page_renders plovchk
check "man -l renders vornaq.1.gz" page_renders vornaq

# dpkg accepts it: install, the programs are on the path, remove, they are gone.
if [ "$(id -u)" != 0 ]; then
  echo "== not root: dpkg -i and dpkg -r not tried"
elif dpkg-query -W -f='${Status}' ploven 2>/dev/null | grep -q 'ok installed'; then
  echo "== ploven is installed on this machine already: dpkg -i and dpkg -r not tried"
else
  echo "== dpkg -i and dpkg -r"
  dpkg -i "$deb"
  installed_here=yes
  check "dpkg status: install ok installed" \
    [ "$(dpkg-query -W -f='${Status}' ploven)" = "install ok installed" ]
  cp -r examples/bbs "$scratch/board2"
  check "installed door on the example board: exit code 100" \
    [ "$(door_exit "$scratch/board2" /usr/bin/plovchk)" = 100 ]
  check "installed vornaq on the path" bash -c 'command -v vornaq | grep -qx /usr/bin/vornaq'
  dpkg -r ploven
  installed_here=no
  not_installed() { ! dpkg-query -W -f='${Status}' ploven 2>/dev/null | grep -q 'ok installed'; }
  check "dpkg removed ploven" not_installed
  check "programs gone after dpkg -r" bash -c '[ ! -e /usr/bin/plovchk ] && [ ! -e /usr/bin/vornaq ]'
fi

# The Windows .zip, when the windows preset and its cross compiler are there.
if grep -q '"name": "windows"' CMakePresets.json && command -v x86_64-w64-mingw32-g++ >/dev/null; then
  echo "== the .zip"
  cmake --preset windows
  cmake --build --preset windows
  rm -f build/windows/ploven-*.zip
  cpack --preset zip
  zip=$(ls build/windows/ploven-*.zip)
  unzip -l "$zip" | tee "$scratch/zip.list"
  in_zip() { grep -qE "^ *[0-9]+ +[-0-9]+ +[0-9:]+ +[^/]+/$1\$" "$scratch/zip.list"; }
  check "zip: bin/plovchk" in_zip 'bin/plovchk(\.exe)?'
  check "zip: bin/vornaq" in_zip 'bin/vornaq(\.exe)?'
  check "zip: plovchk.1" in_zip 'share/man/man1/plovchk\.1(\.gz)?'
  check "zip: vornaq.1" in_zip 'share/man/man1/vornaq\.1(\.gz)?'
  check "zip: manual" in_zip 'share/doc/ploven/manual\.md'
  while IFS= read -r file; do
    check "zip: example board file $file" in_zip "share/doc/ploven/examples/bbs/$file"
  done < <(cd examples/bbs && find . -type f | sed 's|^\./||' | sort)
else
  echo "== no windows preset or no x86_64-w64-mingw32-g++: the .zip not checked"
fi

echo "packages: $passed passed, $failed failed"
[ "$failed" = 0 ]
