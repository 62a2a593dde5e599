// dorvane SOURCE DESTINATION: minifies one HTML, CSS or JavaScript file.
//
// The program is linked without the C++ runtime (see cli/CMakeLists.txt), so it uses only the
// C library and POSIX. Messages go to standard error; standard output is never written.
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "minify.h"

namespace {

// Every way a run can go wrong. finish() is the one place that turns each into its message and
// exit status.
enum class Failure { none, usage, unsupported_type, cant_read, cant_write, out_of_memory };

using Minifier = size_t (*)(const char* src, char* dst, size_t n);

struct FileId {
    dev_t device;
    ino_t inode;
};

struct Source {
    char* bytes = nullptr;  // the whole file, followed by a NUL
    size_t size = 0;        // bytes in the file
    size_t length = 0;      // bytes of text: those before the first NUL
    FileId id = {};
};

struct Destination {
    int fd = -1;
    FileId id = {};
    bool is_source = false;  // the same file as the source: it is rewritten in place
};

struct Job {
    const char* program = nullptr;  // the name the program was invoked under
    const char* source_path = nullptr;
    const char* destination_path = nullptr;
    Minifier minify = nullptr;
    Source source;
    char* result = nullptr;  // the minified text, NUL-terminated
    size_t result_length = 0;
    Destination destination;
};

int finish(Failure failure, const Job& job) {
    switch (failure) {
        case Failure::none:
            return 0;
        case Failure::usage:
            fprintf(stderr, "usage: %s /path/to/source /path/to/minified\n", job.program);
            return 1;
        case Failure::unsupported_type:
            fputs("error: unsupported file type\n", stderr);
            return 2;
        case Failure::cant_read:
            fprintf(stderr, "error: can't read %s\n", job.source_path);
            return 3;
        case Failure::cant_write:
            fprintf(stderr, "error: can't write %s\n", job.destination_path);
            return 4;
        case Failure::out_of_memory:
            fputs("error: could not allocate memory\n", stderr);
            return 5;
    }
    return 1;  // not reached: no failure may end with status 0
}

FileId id_of(const struct stat& st) {
    return {st.st_dev, st.st_ino};
}

bool same_file(FileId a, FileId b) {
    return a.device == b.device && a.inode == b.inode;
}

// Since Linux 5.18 an empty argv reaches the program as {""}: both mean the name is missing.
const char* invocation_name(int argc, char** argv) {
    return argc > 0 && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0] : "dorvane";
}

size_t minify_html_text(const char* src, char* dst, size_t) {
    return minify_html(src, dst);
}

struct FileType {
    const char* extension;
    Minifier minify;
};

constexpr FileType file_types[] = {
    {".html", minify_html_text}, {".css", minify_css}, {".js", minify_js}};

// The type is named by the source path from its last dot on, so "notes.css.bak" is not CSS and a
// dot in a folder name counts when the file name has none.
Minifier minifier_for(const char* source_path) {
    const char* extension = strrchr(source_path, '.');
    if (extension == nullptr) return nullptr;
    for (const FileType& type : file_types) {
        if (strcasecmp(extension, type.extension) == 0) return type.minify;
    }
    return nullptr;
}

Failure check_arguments(int argc, char** argv, Job* job) {
    job->program = invocation_name(argc, argv);
    if (argc != 3) return Failure::usage;
    job->source_path = argv[1];
    job->destination_path = argv[2];
    job->minify = minifier_for(job->source_path);
    return job->minify != nullptr ? Failure::none : Failure::unsupported_type;
}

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

// A text of tens of megabytes is faulted in 2 MiB at a time rather than 4 KiB: with small pages
// the page faults on the fresh source and result buffers cost as much as the minifying.
constexpr size_t kHugePage = size_t{2} << 20;

char* allocate_text(size_t size) {
    if (size < kHugePage) return static_cast<char*>(malloc(size));
    if (size > SIZE_MAX - kHugePage) return nullptr;
    size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    void* bytes = aligned_alloc(kHugePage, rounded);
    // Only advice: where transparent huge pages are off, the buffer works the same.
    if (bytes != nullptr) madvise(bytes, rounded, MADV_HUGEPAGE);
    return static_cast<char*>(bytes);
}

Failure load(int fd, Source* source) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Failure::cant_read;
    if (st.st_size < 0 || static_cast<uintmax_t>(st.st_size) >= SIZE_MAX) {
        return Failure::out_of_memory;
    }
    source->size = static_cast<size_t>(st.st_size);
    source->bytes = allocate_text(source->size + 1);
    if (source->bytes == nullptr) return Failure::out_of_memory;
    if (!read_exactly(fd, source->bytes, source->size)) return Failure::cant_read;
    source->bytes[source->size] = '\0';
    source->length = strlen(source->bytes);
    source->id = id_of(st);
    return Failure::none;
}

Failure read_source(Job* job) {
    // O_NONBLOCK keeps open() from waiting for a writer when the source is a FIFO.
    int fd = open(job->source_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Failure::cant_read;
    Failure failure = load(fd, &job->source);
    close(fd);
    return failure;
}

// Done before the destination is opened, so running out of memory leaves every file as it was.
Failure allocate_result(Job* job) {
    job->result = allocate_text(job->source.length + 1);
    return job->result != nullptr ? Failure::none : Failure::out_of_memory;
}

void minify(Job* job) {
    // Each minifier returns its output's length: no second pass over the result to find it.
    job->result_length = job->minify(job->source.bytes, job->result, job->source.length);
}

// Makes the writes to FD wait as usual once it is open.
bool clear_nonblocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// The destination is opened without truncating it and cut only once it is known not to be the
// source: a file minified in place keeps its bytes until the result is in. O_NONBLOCK keeps
// open() from waiting for a reader when the destination is a FIFO nobody reads (it fails with
// ENXIO instead).
Failure open_destination(Job* job) {
    Destination& destination = job->destination;
    int fd = open(job->destination_path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return Failure::cant_write;
    struct stat st;
    bool usable = fstat(fd, &st) == 0 && clear_nonblocking(fd);
    if (usable) {
        destination.id = id_of(st);
        destination.is_source = same_file(destination.id, job->source.id);
        if (!destination.is_source && S_ISREG(st.st_mode)) usable = ftruncate(fd, 0) == 0;
    }
    if (!usable) {
        close(fd);
        return Failure::cant_write;
    }
    destination.fd = fd;
    return Failure::none;
}

void report(size_t source_length, size_t result_length) {
    // Computed in single precision; an empty source counts as kept whole rather than as 0/0.
    float percent = source_length == 0 ? 100.0f
                                       : static_cast<float>(result_length) * 100.0f /
                                             static_cast<float>(source_length);
    fprintf(stderr, "%lu - %lu => %lu bytes (%2.0f%%)\n", static_cast<unsigned long>(source_length),
            static_cast<unsigned long>(source_length - result_length),
            static_cast<unsigned long>(result_length), static_cast<double>(percent));
}

// Writes COUNT bytes; *DONE tells how many went out, also when it fails. A write that makes no
// progress is a failure.
bool write_all(int fd, const char* bytes, size_t count, size_t* done) {
    *done = 0;
    while (*done < count) {
        ssize_t put = write(fd, bytes + *done, count - *done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        *done += static_cast<size_t>(put);
    }
    return true;
}

// The file never grew, so the replaced bytes fit back where they came from.
void put_back(int fd, const Source& source, size_t count) {
    size_t done = 0;
    if (lseek(fd, 0, SEEK_SET) == 0) write_all(fd, source.bytes, count, &done);
}

// Replaces the source with the result through FD, which it closes. When anything fails, the
// source's bytes are put back, so in-place use can never lose the source.
bool overwrite_source(int fd, const Source& source, const char* result, size_t length) {
    // A second descriptor outlives a failed close(), so the source can still be put back then.
    int spare = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (spare < 0) {
        close(fd);
        return false;
    }
    size_t replaced = 0;  // bytes at the start of the file that no longer hold the source
    bool ok = write_all(fd, result, length, &replaced);
    if (ok) ok = ftruncate(fd, static_cast<off_t>(length)) == 0;
    if (ok) replaced = source.size;  // what followed the result is gone too
    if (close(fd) != 0) ok = false;
    if (!ok) put_back(spare, source, replaced);
    close(spare);
    return ok;
}

// Removes a destination left half written, but only the regular file this run opened: never a
// device such as /dev/full, nor the file a symbolic link points to.
void discard_partial(const char* path, FileId opened) {
    struct stat st;
    if (lstat(path, &st) == 0 && S_ISREG(st.st_mode) && same_file(id_of(st), opened)) {
        unlink(path);
    }
}

Failure write_result(Job* job) {
    Destination& destination = job->destination;
    int fd = destination.fd;
    destination.fd = -1;
    if (destination.is_source) {
        bool ok = overwrite_source(fd, job->source, job->result, job->result_length);
        return ok ? Failure::none : Failure::cant_write;
    }
    size_t written = 0;
    bool ok = write_all(fd, job->result, job->result_length, &written);
    if (close(fd) != 0) ok = false;
    if (ok) return Failure::none;
    discard_partial(job->destination_path, destination.id);
    return Failure::cant_write;
}

// The steps of one run, in order; the first that fails ends it.
Failure run(int argc, char** argv, Job* job) {
    Failure failure = check_arguments(argc, argv, job);
    if (failure == Failure::none) failure = read_source(job);
    if (failure == Failure::none) failure = allocate_result(job);
    if (failure != Failure::none) return failure;
    minify(job);
    failure = open_destination(job);
    if (failure != Failure::none) return failure;
    report(job->source.length, job->result_length);
    return write_result(job);
}

}  // namespace

int main(int argc, char** argv) {
    Job job;
    Failure failure = run(argc, argv, &job);
    free(job.result);
    free(job.source.bytes);
    return finish(failure, job);
}
