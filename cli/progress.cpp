/*
 * Keeps one status line on standard error, with its state in the caller's Progress; start_progress
 * comes first, since drawing needs its clock reading and terminal check.
 */
#include "progress.hpp"

#include <stdio.h>
#include <unistd.h>

namespace {

double seconds_since(const struct timespec& start) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // A negative nanosecond part borrows from the seconds: 1.9 to 3.1 gives 2 - 0.8 = 1.2.
    return static_cast<double>(now.tv_sec - start.tv_sec) +
           static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

}  // namespace

void start_progress(Progress* progress, size_t total_files) {
    progress->on_terminal = isatty(2) == 1;
    progress->total_files = total_files;
    clock_gettime(CLOCK_MONOTONIC, &progress->start);
}

void draw_progress(Progress* progress) {
    double seconds = seconds_since(progress->start);
    if (!progress->on_terminal || seconds < 1.0) return;
    double megabytes = static_cast<double>(progress->done_bytes.load()) / 1e6;
    // The erase after the text removes what a longer earlier line left behind.
    fprintf(stderr, "\r%zu/%zu files, %.1f MB, %.1f MB/s\033[K", progress->done_files.load(),
            progress->total_files, megabytes, megabytes / seconds);
    progress->shown = true;
}

void clear_progress(Progress* progress) {
    if (progress->shown) fputs("\r\033[K", stderr);
    progress->shown = false;
}
