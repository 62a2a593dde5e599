// Cycles and branch misses around a benchmark's loop, reported per byte beside its MB/s. They come
// from perf_event_open where the kernel and the machine offer hardware counters; where they do not
// (most virtual machines), cycles are the time-stamp counter's ticks and branch misses are left
// out: bench/branches counts them under callgrind's branch simulation instead.
#pragma once

#include <benchmark/benchmark.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <x86intrin.h>

#include <cstdint>

class LoopCounters {
  public:
    LoopCounters()
        : cycles_(open_counter(PERF_COUNT_HW_CPU_CYCLES)),
          misses_(open_counter(PERF_COUNT_HW_BRANCH_MISSES)) {}
    ~LoopCounters() {
        if (cycles_ >= 0) close(cycles_);
        if (misses_ >= 0) close(misses_);
    }
    LoopCounters(const LoopCounters&) = delete;
    LoopCounters& operator=(const LoopCounters&) = delete;

    // Whether cycles are the processor's own, not time-stamp ticks.
    bool counts_cycles() const { return cycles_ >= 0; }

    void start() {
        reset(cycles_);
        reset(misses_);
        ticks_ = __rdtsc();
    }

    // Sets the counters "B/cycle" and, where counted, "miss/KB" for BYTES processed in all.
    void report(benchmark::State& state, double bytes) {
        uint64_t ticks = __rdtsc() - ticks_;
        double cycles =
            cycles_ >= 0 ? static_cast<double>(read_counter(cycles_)) : static_cast<double>(ticks);
        state.counters["B/cycle"] = bytes / cycles;
        if (misses_ >= 0)
            state.counters["miss/KB"] = static_cast<double>(read_counter(misses_)) * 1024 / bytes;
    }

  private:
    static int open_counter(uint64_t config) {
        perf_event_attr attr{};
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof attr;
        attr.config = config;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        return static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    static void reset(int fd) {
        if (fd >= 0) ioctl(fd, PERF_EVENT_IOC_RESET, 0);
    }
    static uint64_t read_counter(int fd) {
        uint64_t value = 0;
        return read(fd, &value, sizeof value) == sizeof value ? value : 0;
    }

    int cycles_;
    int misses_;
    uint64_t ticks_ = 0;
};
