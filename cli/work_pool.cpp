#include "work_pool.hpp"

#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>

namespace {

struct Pool {
    const WorkList* list;
    std::atomic<size_t> next{0};
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t finished = PTHREAD_COND_INITIALIZER;
    unsigned running = 0;  // workers not yet out of jobs, under lock
};

void* worker(void* argument) {
    Pool* pool = static_cast<Pool*>(argument);
    for (size_t job; (job = pool->next.fetch_add(1)) < pool->list->count;)
        pool->list->work(pool->list->context, job);
    pthread_mutex_lock(&pool->lock);
    pool->running -= 1;
    pthread_cond_signal(&pool->finished);
    pthread_mutex_unlock(&pool->lock);
    return nullptr;
}

// Calls TICK every quarter of a second until every worker is out of jobs.
void wait_ticking(Pool* pool, void (*tick)(void*)) {
    pthread_mutex_lock(&pool->lock);
    while (pool->running > 0) {
        struct timespec until;
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_nsec += 250'000'000;
        if (until.tv_nsec >= 1'000'000'000) {
            until.tv_sec += 1;
            until.tv_nsec -= 1'000'000'000;
        }
        if (pthread_cond_timedwait(&pool->finished, &pool->lock, &until) != 0) {
            pthread_mutex_unlock(&pool->lock);
            tick(pool->list->context);
            pthread_mutex_lock(&pool->lock);
        }
    }
    pthread_mutex_unlock(&pool->lock);
}

}  // namespace

void run_work(const WorkList& list, unsigned threads, void (*tick)(void*)) {
    Pool pool;
    pool.list = &list;
    if (threads > list.count) threads = static_cast<unsigned>(list.count);
    pthread_t* ids = static_cast<pthread_t*>(malloc(sizeof(pthread_t) * (threads + 1)));
    unsigned started = 0;
    pool.running = threads;
    while (ids != nullptr && started < threads &&
           pthread_create(&ids[started], nullptr, worker, &pool) == 0)
        ++started;
    // Workers already running may have finished: only the ones that never started come off.
    pthread_mutex_lock(&pool.lock);
    pool.running -= threads - started;
    pthread_mutex_unlock(&pool.lock);
    // Without any thread of its own (none could start), the caller does the work.
    if (started == 0) {
        pool.running = 1;
        worker(&pool);
    }
    if (tick != nullptr) wait_ticking(&pool, tick);
    for (unsigned k = 0; k < started; ++k)
        pthread_join(ids[k], nullptr);
    free(ids);
}

unsigned usable_cores() {
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
    int count = CPU_COUNT(&cores);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}
