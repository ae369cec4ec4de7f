// Ends a change at every disk step it makes: a child process runs the change with a hook that
// ends it at its Nth step (write, flush, rename, removal); the parent then opens the group as
// the next program would and checks it. N goes up until the change runs to its end.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/files/durable.h"

namespace lume::testing {

// Runs `change` in a child ended at its `step`th disk step. True when the change ran to its
// end before that step came (the child exited with 0).
inline bool runChildEndedAt(int step, const std::function<void()>& change) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int seen = 0;
        setDiskStepHook([&seen, step](const DiskStep&) {
            if (++seen == step) ::_exit(77);
        });
        change();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Calls `check(step, finished)` after each run, for step = 1, 2, ... until the change ends by
// itself; returns the number of steps the change takes. `prepare` sets up the files afresh
// before each run. Bounded: a change of more than `limit` steps fails the caller's check.
inline int endAtEveryStep(const std::function<void()>& prepare, const std::function<void()>& change,
                          const std::function<void(int step, bool finished)>& check, int limit = 5000) {
    for (int step = 1; step <= limit; ++step) {
        prepare();
        const bool finished = runChildEndedAt(step, change);
        check(step, finished);
        if (finished) return step - 1;
    }
    return limit;
}

}  // namespace lume::testing
