// The progress line of a long site run: redrawn in place on a terminal, never written elsewhere.
#pragma once

#include <stddef.h>
#include <time.h>

#include <atomic>

struct Progress {
    bool on_terminal = false;
    bool shown = false;
    struct timespec start = {};
    size_t total_files = 0;
    std::atomic<size_t> done_files{0};
    std::atomic<size_t> done_bytes{0};  // bytes read from the site
};

// Starts the clock; the line is drawn only when standard error is a terminal.
void start_progress(Progress* progress, size_t total_files);

// Redraws the line once the run has taken a second: files done of the total, bytes, rate.
void draw_progress(Progress* progress);

// Removes the line, if it was drawn.
void clear_progress(Progress* progress);
