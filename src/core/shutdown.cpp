/*
 * Stops the run's threads, then frees the state or exits without freeing it.
 */
#include "core/shutdown.h"

#include <cstdio>
#include <cstdlib>

namespace pel {

int finishRun(std::unique_ptr<AppState> app, int status, std::chrono::milliseconds grace) {
    app->threads.beginShutdown();
    if (!app->threads.waitForThreads(grace)) {
        // quick_exit skips flushing streams; buffered output is written here first.
        std::fflush(nullptr);
        std::quick_exit(status);
    }
    app.reset();
    return status;
}

}  // namespace pel
