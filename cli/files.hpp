// The file primitives: reading a file whole, and replacing one atomically.
#pragma once

#include <limits.h>
#include <stddef.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "report.hpp"

// A whole file in memory, followed by a NUL.
struct Text {
    char* bytes = nullptr;
    size_t size = 0;    // bytes in the file, the NUL not counted
    size_t mapped = 0;  // when not 0, BYTES is a mapping of this many bytes, not an allocation
};

// A buffer for SIZE bytes of text; free() releases it.
char* allocate_text(size_t size);

// Reads the regular file open on FD whole, from its start, its status ST just taken: exactly
// ST's size is read, so a file cut short since is refused rather than read short.
Failure read_regular(int fd, const struct stat& st, Text* text);

// How a file whose status was just taken is read whole: read_regular, or another way of
// getting the same text followed by a NUL.
using RegularReader = Failure (*)(int fd, const struct stat& st, Text* text);

// Reads the regular file at PATH whole with READ; anything else (a folder, a FIFO, a device)
// is refused.
Failure read_file(const char* path, Text* text, RegularReader read = read_regular);

// Reads FD until its end, whatever it is open on (a pipe, a terminal, a file).
Failure read_stream(int fd, Text* text);

// True for the name "-", which stands for standard input or output.
bool is_standard_stream(const char* path);

// A text holding a NUL is refused rather than minified: it is UTF-16 or binary, not text.
Failure check_text(const Text& text);

// Reads a source whole, the file at PATH (with READ) or standard input for "-", and checks it.
Failure read_source(const char* path, Text* text, RegularReader read = read_regular);

// Writes COUNT bytes to FD; false when a write fails or makes no progress.
bool write_all(int fd, const char* bytes, size_t count);

// What a replaced file gets: its mode, and the owner of the file it replaces when there is one.
struct FileMode {
    mode_t mode = 0;
    bool keep_owner = false;
    uid_t owner = 0;
    gid_t group = 0;
};

// The mode a new file gets from MODE under the umask the program started with.
mode_t under_umask(mode_t mode);

// A file being written under a temporary name in the folder of its final name, so that nobody
// ever finds a partial file under the final name: the temporary file is created exclusively
// under an unpredictable name, so a link planted in the folder cannot redirect the write.
struct Replacement {
    int fd = -1;
    char temporary[PATH_MAX] = {};
};

// Creates the temporary file for FINAL_PATH.
bool begin_replacement(const char* final_path, Replacement* replacement);

// Gives the temporary file MODE, closes it (after flushing it to the disk when DURABLE) and
// renames it over FINAL_PATH. On failure the temporary file is removed and FINAL_PATH is as it
// was.
bool commit_replacement(Replacement* replacement, const char* final_path, const FileMode& mode,
                        bool durable);

// Closes and removes the temporary file.
void abandon_replacement(Replacement* replacement);

// Puts a symbolic link to TARGET at FINAL_PATH the same way: made under a temporary name, then
// renamed over whatever is there.
bool replace_with_link(const char* target, const char* final_path);

// Copies the rest of IN to OUT, in the kernel where it can.
bool copy_contents(int in, int out);
