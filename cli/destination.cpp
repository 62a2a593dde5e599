#include "destination.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Links nested deeper than this are a loop, as the kernel's own limit has it.
constexpr int kMaxLinkHops = 40;

bool copy_path(const char* path, char (&copy)[PATH_MAX]) {
    int length = snprintf(copy, sizeof copy, "%s", path);
    return length >= 0 && static_cast<size_t>(length) < sizeof copy;
}

// Follows the chain of symbolic links at PATH to the name it ends at, which need not exist yet.
bool follow_links(const char* path, char (&target)[PATH_MAX]) {
    if (!copy_path(path, target)) return false;
    for (int hops = 0; hops < kMaxLinkHops; ++hops) {
        char link[PATH_MAX];
        ssize_t length = readlink(target, link, sizeof link - 1);
        if (length < 0) return true;  // not a link: creating the file reports any other problem
        link[length] = '\0';
        const char* slash = strrchr(target, '/');
        int folder_length =
            link[0] == '/' || slash == nullptr ? 0 : static_cast<int>(slash - target + 1);
        char joined[PATH_MAX];
        int total = snprintf(joined, sizeof joined, "%.*s%s", folder_length, target, link);
        if (total < 0 || static_cast<size_t>(total) >= sizeof joined) return false;
        memcpy(target, joined, static_cast<size_t>(total) + 1);
    }
    return false;
}

// Makes the writes to FD wait as usual once it is open.
bool clear_nonblocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// The standard stream (1 or 2) open on the file ST describes, or -1: naming it, as
// /dev/stdout does, writes through it rather than replacing or truncating what it is open on.
int standard_stream_for(const struct stat& st) {
    constexpr int standard_streams[] = {1, 2};
    for (int fd : standard_streams) {
        struct stat stream;
        if (fstat(fd, &stream) == 0 && stream.st_dev == st.st_dev && stream.st_ino == st.st_ino) {
            return fd;
        }
    }
    return -1;
}

// A FIFO or a device. O_NONBLOCK keeps open() from waiting for a reader when the destination is
// a FIFO nobody reads (it fails with ENXIO instead).
Failure open_directly(const char* path, Destination* destination) {
    int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Failure::cant_write;
    if (!clear_nonblocking(fd)) {
        close(fd);
        return Failure::cant_write;
    }
    destination->fd = fd;
    destination->owns_fd = true;
    return Failure::none;
}

// A regular file: its mode and owner are kept; a new one gets the usual 0666 under the umask.
Failure open_replacing(const char* path, const struct stat* existing, Destination* destination) {
    if (existing != nullptr) {
        destination->mode = {existing->st_mode & 07777, true, existing->st_uid, existing->st_gid};
    } else {
        destination->mode = {under_umask(0666)};
    }
    destination->replacing = true;
    bool ok = follow_links(path, destination->final_path) &&
              begin_replacement(destination->final_path, &destination->replacement);
    return ok ? Failure::none : Failure::cant_write;
}

// Writes in steps of 512 KiB and has the kernel start each step on its way to the disk at
// once, so that the flush before the rename waits for the last step rather than for all of
// them (0.9 ms of a 16 ms run on 10 MB). Starting is only advice: the flush still decides.
bool write_flushing(int fd, const char* bytes, size_t count) {
    constexpr size_t kStep = size_t{512} << 10;
    for (size_t done = 0; done < count; done += kStep) {
        size_t step = count - done < kStep ? count - done : kStep;
        if (!write_all(fd, bytes + done, step)) return false;
        (void)sync_file_range(fd, static_cast<off_t>(done), static_cast<off_t>(step),
                              SYNC_FILE_RANGE_WRITE);
    }
    return true;
}

}  // namespace

Failure open_destination(const char* path, Destination* destination) {
    if (is_standard_stream(path)) {
        destination->fd = 1;
        return Failure::none;
    }
    struct stat st;
    if (stat(path, &st) != 0) return open_replacing(path, nullptr, destination);
    destination->fd = standard_stream_for(st);
    if (destination->fd >= 0) return Failure::none;
    if (!S_ISREG(st.st_mode)) return open_directly(path, destination);
    return open_replacing(path, &st, destination);
}

Failure write_destination(Destination* destination, const char* bytes, size_t count) {
    if (destination->replacing) {
        Replacement& replacement = destination->replacement;
        if (!write_flushing(replacement.fd, bytes, count)) {
            abandon_replacement(&replacement);
            return Failure::cant_write;
        }
        bool ok = commit_replacement(&replacement, destination->final_path, destination->mode,
                                     /*durable=*/true);
        return ok ? Failure::none : Failure::cant_write;
    }
    bool ok = write_all(destination->fd, bytes, count);
    if (destination->owns_fd && close(destination->fd) != 0) ok = false;
    return ok ? Failure::none : Failure::cant_write;
}
