# Shared by the .ci scripts (sourced, not run): installing what a fresh machine lacks.

# need_packages PACKAGE...: installs the packages given, with apt-get, in one go; nothing when
# none is given.
need_packages() {
  [ $# -gt 0 ] || return 0
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "$@"
}

# The packages that are missing, on standard output, one function per need: what building the
# programs and their tests needs, then what each stage of .ci/run needs besides. .ci/run installs
# all of them before its first stage; a stage's script run alone installs its own.
build_needs() {
  command -v cmake >/dev/null || echo cmake
  command -v ninja >/dev/null || echo ninja-build
  command -v g++ >/dev/null || echo g++
  [ -f /usr/include/gtest/gtest.h ] || echo libgtest-dev
  # the sysop's tool
  [ -f /usr/include/CLI/CLI.hpp ] || echo libcli11-dev
  [ -f /usr/include/nlohmann/json.hpp ] || echo nlohmann-json3-dev
  # the test of Synchronet's script module
  command -v node >/dev/null || echo nodejs
}

cache_needs() {  # the compiler's cache, which the stages' builds share
  command -v ccache >/dev/null || echo ccache
}

test_needs() {
  command -v strace >/dev/null || echo strace          # the tests that kill a program at a call
  command -v mgetty >/dev/null || echo mgetty          # caller ID through mgetty
  command -v socat >/dev/null || echo socat            # ...on a simulated modem
  command -v shellcheck >/dev/null || echo shellcheck  # the board wrappers
}

cross_needs() {  # the ARM builds and their emulator
  command -v aarch64-linux-gnu-g++ >/dev/null || echo g++-aarch64-linux-gnu
  command -v arm-linux-gnueabihf-g++ >/dev/null || echo g++-arm-linux-gnueabihf
  command -v qemu-aarch64 >/dev/null && command -v qemu-arm >/dev/null || echo qemu-user
}

windows_needs() {
  command -v x86_64-w64-mingw32-g++ >/dev/null || echo g++-mingw-w64-x86-64
  command -v wine >/dev/null || printf '%s\n' wine wine64
}

packages_needs() {
  command -v dpkg-shlibdeps >/dev/null || echo dpkg-dev
  command -v man >/dev/null || echo man-db
  command -v readelf >/dev/null || echo binutils  # the programs' NEEDED entries
  command -v unzip >/dev/null || echo unzip
  cross_needs
  command -v x86_64-w64-mingw32-g++ >/dev/null || echo g++-mingw-w64-x86-64  # the .zip
}

# The fuzz preset's compiler: the standard library's source_location needs clang 15 or later,
# and libFuzzer comes with clang's run-time package.
fuzz_compiler() {
  sed -n 's/.*"CMAKE_CXX_COMPILER": "\(clang++-[0-9]*\)".*/\1/p' CMakePresets.json
}

fuzz_needs() {
  local compiler version
  compiler=$(fuzz_compiler)
  version=${compiler#clang++-}
  command -v "$compiler" >/dev/null || echo "clang-$version"
  if ! command -v "$compiler" >/dev/null ||
    [ ! -f "$("$compiler" --print-runtime-dir)/libclang_rt.fuzzer-x86_64.a" ]; then
    echo "libclang-rt-$version-dev"
  fi
}

valgrind_needs() {
  command -v valgrind >/dev/null || echo valgrind
}

# The jobs of a build or a test run: the cores this process may use, or JOBS when set (.ci/run
# shares the cores out among the stages it runs side by side).
jobs() {
  echo "${JOBS:-$(nproc)}"
}
