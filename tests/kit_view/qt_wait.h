#pragma once

#include <functional>

namespace test {

// Lets the thread's Qt loop run (events, posted tasks) until `done`, within the tests' one limit
// (tests/support/wait.h); false when the limit passed.
bool SpinUntil(const std::function<bool()>& done);
// Lets the loop run for a while: for what takes a stretch of time by itself (an animation, a timer).
void Spin(int ms);
// Run from thread 0: lets every task already posted to it run (and what they post in turn, for a few rounds),
// the sentinel after a check that nothing more came of them.
void DrainUi();

}  // namespace test
