// Standard output of one action, captured so that a test can compare the
// progress lines word for word. The capture ends also when the action
// throws, so one failing case does not swallow the output of the rest.
#pragma once

#include <exception>
#include <string>

#include <gtest/gtest.h>

struct StdoutRun {
    std::string out;
    std::exception_ptr error;  // what the action raised, if anything
};

template <typename Action>
StdoutRun runCapturingStdout(Action&& action) {
    StdoutRun run;
    testing::internal::CaptureStdout();
    try {
        action();
    } catch (...) {
        run.error = std::current_exception();
    }
    run.out = testing::internal::GetCapturedStdout();
    return run;
}

// The output of an action that is expected to return; an exception passes
// on once the capture has ended.
template <typename Action>
std::string stdoutOf(Action&& action) {
    StdoutRun run = runCapturingStdout(action);
    if (run.error) {
        std::rethrow_exception(run.error);
    }
    return run.out;
}
