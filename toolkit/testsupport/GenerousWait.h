// How long a test waits for something that is sure to come (a window, a dialog, an event, a
// file, the end of a modal run or of a child program) before it counts as failed. A passing
// test never waits this long, so the time is set for a machine loaded several times over (a
// second test run, a build on every core), where a step that takes 2 s alone takes 10 s.
#pragma once

namespace testsupport {

constexpr unsigned long kGenerousWaitMilliseconds = 60000;

} // namespace testsupport
