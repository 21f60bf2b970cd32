// Linked into every test binary: a process that ends in the middle of a test fails.
//
// A run-time error stop ends the process through exit() with the frame's exit code, 0 unless a
// program set another, so a stop inside a test would end the binary as if it had run through.
// Whatever ends the test process itself while a test runs (not a forked child, nor a death
// test's) makes its exit code 99 and names the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kStoppedInsideATest = 99;

pid_t test_process = 0;
const ::testing::TestInfo* running = nullptr;

class StopGuard : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& test) override { running = &test; }
  void OnTestEnd(const ::testing::TestInfo&) override { running = nullptr; }
};

void fail_a_stop_inside_a_test() {
  if (running == nullptr || ::getpid() != test_process) return;
  std::fprintf(stderr, "\nThe test process ended inside %s.%s, which did not run to its end.\n",
               running->test_suite_name(), running->name());
  std::fflush(stderr);
  std::_Exit(kStoppedInsideATest);
}

const bool installed = [] {
  test_process = ::getpid();
  ::testing::UnitTest::GetInstance()->listeners().Append(new StopGuard);
  std::atexit(fail_a_stop_inside_a_test);
  return true;
}();

}  // namespace
