#include "mapped_source.hpp"

#include <setjmp.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Below this a read costs less than setting up a mapping; above it, reading has the kernel
// zero a fresh buffer and copy the page cache into it (0.4 ms of a 16 ms run on 10 MB).
constexpr size_t kMapFrom = size_t{2} << 20;

// Where a fault on the mapping returns to, and the text whose mapping it guards. The one-file
// run is the only user and has one thread; a site's files are read, not mapped.
sigjmp_buf lost_source;
const Text* guarded = nullptr;

void on_lost_source(int signal, siginfo_t* info, void*) {
    auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    auto start = reinterpret_cast<uintptr_t>(guarded->bytes);
    if (address - start < guarded->mapped) siglongjmp(lost_source, 1);
    // Not the source's pages: the fault is the program's own, and ends it as a fault would.
    ::signal(signal, SIG_DFL);
    raise(signal);
}

size_t round_up(size_t size, size_t unit) {
    return (size + unit - 1) / unit * unit;
}

// SPAN bytes of address space that start on a 2 MiB boundary: there the kernel can map the
// page cache's large folios with one page-table entry each, which spares the pass the TLB
// misses of 4 KiB pages (reading a mapping at any other address is slower than reading a copy).
void* reserve_aligned(size_t span) {
    constexpr size_t kHugePage = size_t{2} << 20;
    void* area =
        mmap(nullptr, span + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return nullptr;
    auto start = reinterpret_cast<uintptr_t>(area);
    uintptr_t aligned = round_up(start, kHugePage);
    if (aligned > start) munmap(area, aligned - start);
    munmap(reinterpret_cast<void*>(aligned + span), start + kHugePage - aligned);
    return reinterpret_cast<void*>(aligned);
}

// Maps SIZE bytes of the file open on FD privately, followed by a NUL that no change to the
// file can move: it is written into the mapping (which copies the last page only), or lies in
// the zero page reserved after the file when the file ends on a page boundary.
bool map_text(int fd, size_t size, Text* text) {
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t file_span = round_up(size, page);
    size_t span = file_span + page;
    void* reserved = reserve_aligned(span);
    if (reserved == nullptr) return false;
    void* mapped =
        mmap(reserved, file_span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0);
    if (mapped == MAP_FAILED) {
        munmap(reserved, span);
        return false;
    }
    // Only advice: the pages faulted in by one call rather than one by one, and for reading,
    // so none is copied.
    (void)madvise(mapped, file_span, MADV_POPULATE_READ);
    text->bytes = static_cast<char*>(mapped);
    text->size = size;
    text->mapped = span;
    text->bytes[size] = '\0';
    return true;
}

void release(Text* text) {
    if (text->mapped != 0) {
        munmap(text->bytes, text->mapped);
    } else {
        free(text->bytes);
    }
}

bool worth_mapping(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_size > 0 &&
           static_cast<uintmax_t>(st.st_size) >= kMapFrom &&
           static_cast<uintmax_t>(st.st_size) < SIZE_MAX / 2;
}

// A large regular file mapped; anything else read as read_source reads it.
Failure map_or_read(int fd, const struct stat& st, Text* text) {
    if (worth_mapping(st) && map_text(fd, static_cast<size_t>(st.st_size), text)) {
        return Failure::none;
    }
    return read_regular(fd, st, text);
}

// TEXT belongs to the caller, and nothing of this frame changes after sigsetjmp: what a jump
// back finds is all in memory that the jump does not make indeterminate.
Failure read_and_use(const char* path, Text* text, SourceUse use, void* context) {
    if (sigsetjmp(lost_source, 1) != 0) return Failure::cant_read;
    Failure failure = read_source(path, text, map_or_read);
    return failure == Failure::none ? use(*text, context) : failure;
}

}  // namespace

Failure with_source(const char* path, SourceUse use, void* context) {
    struct sigaction guard = {}, previous = {};
    guard.sa_sigaction = on_lost_source;
    guard.sa_flags = SA_SIGINFO;
    sigemptyset(&guard.sa_mask);
    Text text;
    guarded = &text;
    sigaction(SIGBUS, &guard, &previous);
    Failure failure = read_and_use(path, &text, use, context);
    sigaction(SIGBUS, &previous, nullptr);
    guarded = nullptr;
    release(&text);
    return failure;
}
