// Where one file's result goes. A regular file (new, or replaced; in place too) is written under
// a temporary name and renamed over its own once complete, so that it holds its old bytes or the
// whole result, never anything else. Whatever else is written directly: standard output, a FIFO,
// a device.
#pragma once

#include <limits.h>
#include <stddef.h>

#include "files.hpp"
#include "report.hpp"

struct Destination {
    int fd = -1;                     // where a direct write goes
    bool owns_fd = false;            // fd is the program's own, not a standard stream
    bool replacing = false;          // written through the replacement below
    char final_path[PATH_MAX] = {};  // the file a symbolic link leads to: links stay as they are
    FileMode mode;
    Replacement replacement;
};

// Opens PATH ("-" is standard output) for writing without changing anything under its name yet.
Failure open_destination(const char* path, Destination* destination);

// Writes the whole result and closes the destination; a failed write leaves it as it was.
Failure write_destination(Destination* destination, const char* bytes, size_t count);
