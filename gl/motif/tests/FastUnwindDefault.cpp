// The sanitizer's default for the test programs that draw through a GL widget: the fast
// unwinder. The widget harness asks for the slow one (for the full stacks of the toolkit's
// leak suppressions), but the slow one deadlocks once llvmpipe's JIT registers the frames of a
// new shader: the registration allocates while it holds the unwinder's lock, and the slow
// unwinder wants that lock to record the allocation. The tests' own sanitizer options say the
// same, so a program run by hand (with options that do not name the unwinder) draws as it does
// under the test runner instead of hanging at its first new shader.
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=1";
}
