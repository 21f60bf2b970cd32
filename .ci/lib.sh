# Shared by the .ci scripts (sourced, not run): installing what a fresh machine lacks.

# need_packages PACKAGE...: installs the packages given, with apt-get, in one go; nothing when
# none is given.
need_packages() {
  [ $# -gt 0 ] || return 0
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "$@"
}

# build_needs: the packages that building the programs and their tests needs and that are
# missing, on standard output.
build_needs() {
  command -v cmake >/dev/null || echo cmake
  command -v g++ >/dev/null || echo g++
  [ -f /usr/include/gtest/gtest.h ] || echo libgtest-dev
  # the sysop's tool
  [ -f /usr/include/CLI/CLI.hpp ] || echo libcli11-dev
  [ -f /usr/include/nlohmann/json.hpp ] || echo nlohmann-json3-dev
  # the test of Synchronet's script module
  command -v node >/dev/null || echo nodejs
}
