#include "files.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

namespace {

// A text of tens of megabytes is faulted in 2 MiB at a time rather than 4 KiB: with small pages
// the page faults on the fresh source and result buffers cost as much as the minifying.
constexpr size_t kHugePage = size_t{2} << 20;

// Reads exactly COUNT bytes; an end of file before them is a failure, so no loop can spin.
bool read_exactly(int fd, char* bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t got = read(fd, bytes + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

// Read once at start-up, before any thread exists: umask() can only be read by setting it.
const mode_t creation_mask = [] {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}();

// The temporary name for FINAL_PATH: a hidden name in the same folder, its last six characters
// left as X for mkostemp or random_name to fill.
bool temporary_name(const char* final_path, char (&temporary)[PATH_MAX]) {
    const char* slash = strrchr(final_path, '/');
    int folder_length = slash != nullptr ? static_cast<int>(slash - final_path + 1) : 0;
    int length =
        snprintf(temporary, sizeof temporary, "%.*s.dorvane-XXXXXX", folder_length, final_path);
    return length > 0 && static_cast<size_t>(length) < sizeof temporary;
}

// An owner that cannot be kept (another user's file, without privilege) is not an error: the
// group alone may still be, and the mode is set either way.
void give_owner(int fd, const FileMode& mode) {
    if (!mode.keep_owner) return;
    if (fchown(fd, mode.owner, mode.group) != 0)
        (void)fchown(fd, static_cast<uid_t>(-1), mode.group);
}

// Fills the six X that end PATTERN with random letters and digits, as mkostemp does.
bool random_name(char (&pattern)[PATH_MAX]) {
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char noise[6];
    if (getrandom(noise, sizeof noise, 0) != static_cast<ssize_t>(sizeof noise)) return false;
    char* random_part = pattern + strlen(pattern) - sizeof noise;
    for (size_t k = 0; k < sizeof noise; ++k)
        random_part[k] = letters[noise[k] % (sizeof letters - 1)];
    return true;
}

// The errors of copy_file_range that say only that these two files cannot be copied so.
bool kernel_cannot_copy(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Copies with read and write, where the kernel cannot copy between the two files itself.
bool copy_through_buffer(int in, int out) {
    char buffer[64 * 1024];
    for (;;) {
        ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got == 0;
        if (!write_all(out, buffer, static_cast<size_t>(got))) return false;
    }
}

}  // namespace

char* allocate_text(size_t size) {
    if (size < kHugePage) return static_cast<char*>(malloc(size));
    if (size > SIZE_MAX - kHugePage) return nullptr;
    size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    void* bytes = aligned_alloc(kHugePage, rounded);
    // Only advice: where transparent huge pages are off, the buffer works the same.
    if (bytes != nullptr) madvise(bytes, rounded, MADV_HUGEPAGE);
    return static_cast<char*>(bytes);
}

Failure read_regular(int fd, const struct stat& st, Text* text) {
    if (!S_ISREG(st.st_mode)) return Failure::cant_read;
    if (st.st_size < 0 || static_cast<uintmax_t>(st.st_size) >= SIZE_MAX) {
        return Failure::out_of_memory;
    }
    text->size = static_cast<size_t>(st.st_size);
    text->bytes = allocate_text(text->size + 1);
    if (text->bytes == nullptr) return Failure::out_of_memory;
    if (!read_exactly(fd, text->bytes, text->size)) return Failure::cant_read;
    text->bytes[text->size] = '\0';
    return Failure::none;
}

Failure read_file(const char* path, Text* text, RegularReader read) {
    // O_NONBLOCK keeps open() from waiting for a writer when the source is a FIFO.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Failure::cant_read;
    struct stat st;
    Failure failure = fstat(fd, &st) == 0 ? read(fd, st, text) : Failure::cant_read;
    close(fd);
    return failure;
}

Failure read_stream(int fd, Text* text) {
    size_t capacity = 64 * 1024;
    text->bytes = static_cast<char*>(malloc(capacity));
    for (;;) {
        if (text->bytes == nullptr) return Failure::out_of_memory;
        if (text->size + 1 == capacity) {
            char* larger = capacity <= SIZE_MAX / 2
                               ? static_cast<char*>(realloc(text->bytes, capacity * 2))
                               : nullptr;
            if (larger == nullptr) return Failure::out_of_memory;
            text->bytes = larger;
            capacity *= 2;
        }
        ssize_t got = read(fd, text->bytes + text->size, capacity - 1 - text->size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Failure::cant_read;
        if (got == 0) break;
        text->size += static_cast<size_t>(got);
    }
    text->bytes[text->size] = '\0';
    return Failure::none;
}

bool is_standard_stream(const char* path) {
    return strcmp(path, "-") == 0;
}

Failure check_text(const Text& text) {
    return memchr(text.bytes, '\0', text.size) != nullptr ? Failure::holds_nul : Failure::none;
}

Failure read_source(const char* path, Text* text, RegularReader read) {
    Failure failure = is_standard_stream(path) ? read_stream(0, text) : read_file(path, text, read);
    return failure == Failure::none ? check_text(*text) : failure;
}

bool write_all(int fd, const char* bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t put = write(fd, bytes + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

mode_t under_umask(mode_t mode) {
    return mode & ~creation_mask;
}

bool begin_replacement(const char* final_path, Replacement* replacement) {
    if (!temporary_name(final_path, replacement->temporary)) return false;
    replacement->fd = mkostemp(replacement->temporary, O_CLOEXEC);
    return replacement->fd >= 0;
}

bool commit_replacement(Replacement* replacement, const char* final_path, const FileMode& mode,
                        bool durable) {
    int fd = replacement->fd;
    replacement->fd = -1;
    give_owner(fd, mode);
    // After the owner: changing the owner clears the set-user-ID and set-group-ID bits.
    bool ok = fchmod(fd, mode.mode) == 0 && (!durable || fsync(fd) == 0);
    if (close(fd) != 0) ok = false;
    if (ok) ok = rename(replacement->temporary, final_path) == 0;
    if (!ok) unlink(replacement->temporary);
    return ok;
}

void abandon_replacement(Replacement* replacement) {
    if (replacement->fd >= 0) close(replacement->fd);
    replacement->fd = -1;
    unlink(replacement->temporary);
}

bool replace_with_link(const char* target, const char* final_path) {
    char temporary[PATH_MAX];
    if (!temporary_name(final_path, temporary)) return false;
    // symlink() never follows or replaces what is there: a name already taken is tried again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!random_name(temporary)) return false;
        if (symlink(target, temporary) == 0) {
            if (rename(temporary, final_path) == 0) return true;
            unlink(temporary);
            return false;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool copy_contents(int in, int out) {
    for (;;) {
        ssize_t copied = copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
        if (copied < 0 && errno == EINTR) continue;
        if (copied == 0) return true;
        // Other file systems, or kernels without it: the bytes so far stay, the rest is read.
        if (copied < 0) return kernel_cannot_copy(errno) && copy_through_buffer(in, out);
    }
}
