// A fixed pool of threads that share one list of jobs, each taking the next when it is done.
#pragma once

#include <stddef.h>

struct WorkList {
    size_t count;                             // jobs 0 .. count-1, taken in that order
    void (*work)(void* context, size_t job);  // runs one job; called from any thread
    void* context;
};

// Runs every job on up to THREADS threads and returns when all are done. While they run, TICK
// (when not null) is called on the calling thread about four times a second.
void run_work(const WorkList& list, unsigned threads, void (*tick)(void* context));

// The threads this process may run on.
unsigned usable_cores();
