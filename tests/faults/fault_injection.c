/* Preloaded into the dorvane program (LD_PRELOAD) to make one system call or allocation fail
 * the way a sick disk, a racing process or a full memory would. The environment chooses:
 *
 *   DORVANE_FAULT=source-shrinks    the file is cut to half its size right after the program
 *                                   has taken its size with fstat(), before it is read
 *   DORVANE_FAULT=source-vanishes   the file is unlinked right after that fstat()
 *   DORVANE_FAULT=read-fails        every read() of the file fails with EIO
 *   DORVANE_FAULT=rename-fails      every rename() onto the file fails with EIO
 *   DORVANE_FAULT=vanishes-before-open  the file is unlinked when the program first opens it
 *   DORVANE_FAULT_FILE=PATH         the file the faults above concern
 *
 *   DORVANE_FAULT=fsync-fails       every fsync() fails with EIO
 *   DORVANE_FAULT=close-fails       the first close() of a descriptor that writes a file closes
 *                                   it but reports EIO, as a failed flush on close does
 *   DORVANE_FAULT=allocation:N      the Nth allocation of at least 64 KiB returns NULL
 *   DORVANE_FAULT=kill-before:CALL  SIGKILL instead of the first call of CALL
 *   DORVANE_FAULT=kill-after:CALL   SIGKILL right after the first call of CALL; a write is cut
 *                                   to half its bytes first, so the kill lands midway
 *
 * where CALL is one of the steps of writing a file: mkostemp, write, fchown, fchmod, fsync,
 * close, rename. write and close count only on descriptors past the standard streams that
 * write a file.
 *
 * A fault that happens once happens on one thread only, however many the program runs.
 * Faults reach only the program named dorvane, not a tool that runs it (valgrind). */
#define _GNU_SOURCE

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

enum fault {
    NO_FAULT,
    SOURCE_SHRINKS,
    SOURCE_VANISHES,
    READ_FAILS,
    RENAME_FAILS,
    VANISHES_BEFORE_OPEN,
    FSYNC_FAILS,
    CLOSE_FAILS,
    ALLOCATION_FAILS,
    KILL_BEFORE,
    KILL_AFTER
};

enum { LARGE_ALLOCATION = 64 * 1024 };

static enum fault chosen = NO_FAULT;
static const char* fault_file;
static long failing_allocation; /* which large allocation fails, counted from 1 */
static long large_allocations;
static bool done;            /* a fault that happens once has happened: see claim() */
static char killed_call[16]; /* the CALL of kill-before and kill-after */

static int (*real_fstat)(int, struct stat*);
static ssize_t (*real_read)(int, void*, size_t);
static ssize_t (*real_write)(int, const void*, size_t);
static int (*real_mkostemp)(char*, int);
static int (*real_fchown)(int, uid_t, gid_t);
static int (*real_fchmod)(int, mode_t);
static int (*real_fsync)(int);
static int (*real_rename)(const char*, const char*);
static int (*real_close)(int);
static int (*real_open)(const char*, int, ...);
static void* (*real_malloc)(size_t);
static void* (*real_aligned_alloc)(size_t, size_t);

static void* next_definition(const char* name) {
    void* found = dlsym(RTLD_NEXT, name);
    if (found == NULL) {
        fprintf(stderr, "fault_injection: no %s after this library\n", name);
        abort();
    }
    return found;
}

static enum fault fault_named(const char* name) {
    static const struct {
        const char* name;
        enum fault fault;
    } names[] = {{"source-shrinks", SOURCE_SHRINKS},
                 {"source-vanishes", SOURCE_VANISHES},
                 {"read-fails", READ_FAILS},
                 {"rename-fails", RENAME_FAILS},
                 {"fsync-fails", FSYNC_FAILS},
                 {"close-fails", CLOSE_FAILS},
                 {"vanishes-before-open", VANISHES_BEFORE_OPEN}};
    for (size_t k = 0; k < sizeof names / sizeof names[0]; ++k) {
        if (strcmp(name, names[k].name) == 0) return names[k].fault;
    }
    if (sscanf(name, "allocation:%ld", &failing_allocation) == 1 && failing_allocation > 0) {
        return ALLOCATION_FAILS;
    }
    if (sscanf(name, "kill-before:%15s", killed_call) == 1) return KILL_BEFORE;
    if (sscanf(name, "kill-after:%15s", killed_call) == 1) return KILL_AFTER;
    fprintf(stderr, "fault_injection: unknown DORVANE_FAULT '%s'\n", name);
    abort();
}

/* The C library's functions, looked up on the first call of any wrapper below: a library
 * loaded before this one may call them before this one's constructor has run. */
static void find_real_functions(void) {
    if (real_close != NULL) return;
    *(void**)&real_fstat = next_definition("fstat");
    *(void**)&real_read = next_definition("read");
    *(void**)&real_write = next_definition("write");
    *(void**)&real_mkostemp = next_definition("mkostemp");
    *(void**)&real_fchown = next_definition("fchown");
    *(void**)&real_fchmod = next_definition("fchmod");
    *(void**)&real_fsync = next_definition("fsync");
    *(void**)&real_rename = next_definition("rename");
    *(void**)&real_close = next_definition("close");
    *(void**)&real_open = next_definition("open");
}

__attribute__((constructor)) static void choose_fault(void) {
    find_real_functions();
    const char* name = getenv("DORVANE_FAULT");
    if (name == NULL || strcmp(program_invocation_short_name, "dorvane") != 0) return;
    fault_file = getenv("DORVANE_FAULT_FILE");
    chosen = fault_named(name);
    bool needs_file = chosen == SOURCE_SHRINKS || chosen == SOURCE_VANISHES ||
                      chosen == READ_FAILS || chosen == RENAME_FAILS ||
                      chosen == VANISHES_BEFORE_OPEN;
    if (needs_file && fault_file == NULL) {
        fprintf(stderr, "fault_injection: DORVANE_FAULT_FILE is not set\n");
        abort();
    }
}

/* True when FD is open on the fault's file (the same inode, whatever the path). */
static bool is_fault_file(int fd) {
    struct stat of_fd;
    struct stat of_path;
    return fault_file != NULL && real_fstat(fd, &of_fd) == 0 && stat(fault_file, &of_path) == 0 &&
           of_fd.st_dev == of_path.st_dev && of_fd.st_ino == of_path.st_ino;
}

static int fail_with(int error) {
    errno = error;
    return -1;
}

/* True for the one call that gets a fault meant to happen once. */
static bool claim(void) {
    return !__atomic_exchange_n(&done, true, __ATOMIC_SEQ_CST);
}

int fstat(int fd, struct stat* st) {
    find_real_functions();
    bool concerned = (chosen == SOURCE_SHRINKS || chosen == SOURCE_VANISHES) && is_fault_file(fd);
    int result = real_fstat(fd, st);
    if (result == 0 && concerned && claim()) {
        int changed =
            chosen == SOURCE_SHRINKS ? truncate(fault_file, st->st_size / 2) : unlink(fault_file);
        if (changed != 0) abort();
    }
    return result;
}

ssize_t read(int fd, void* bytes, size_t count) {
    find_real_functions();
    if (chosen == READ_FAILS && is_fault_file(fd)) return fail_with(EIO);
    return real_read(fd, bytes, count);
}

/* True when the first call of CALL is to be killed now, before it happens or after. */
static bool kills(const char* call, enum fault when) {
    return chosen == when && strcmp(call, killed_call) == 0 && claim();
}

static void die(void) {
    kill(getpid(), SIGKILL);
}

/* Called on either side of a step of writing a file: the kill, if it is this step's. */
static void step_begins(const char* call) {
    if (kills(call, KILL_BEFORE)) die();
}

static void step_ended(const char* call) {
    if (kills(call, KILL_AFTER)) die();
}

/* A descriptor the program writes a file through, as opposed to its standard streams. */
static bool writes_file(int fd) {
    int flags = fcntl(fd, F_GETFL);
    return fd > 2 && flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

ssize_t write(int fd, const void* bytes, size_t count) {
    find_real_functions();
    if (!writes_file(fd)) return real_write(fd, bytes, count);
    step_begins("write");
    if (!kills("write", KILL_AFTER)) return real_write(fd, bytes, count);
    real_write(fd, bytes, count / 2);
    die();
    return -1;
}

int mkostemp(char* pattern, int flags) {
    find_real_functions();
    step_begins("mkostemp");
    int fd = real_mkostemp(pattern, flags);
    step_ended("mkostemp");
    return fd;
}

int fchown(int fd, uid_t owner, gid_t group) {
    find_real_functions();
    step_begins("fchown");
    int result = real_fchown(fd, owner, group);
    step_ended("fchown");
    return result;
}

int fchmod(int fd, mode_t mode) {
    find_real_functions();
    step_begins("fchmod");
    int result = real_fchmod(fd, mode);
    step_ended("fchmod");
    return result;
}

int fsync(int fd) {
    find_real_functions();
    if (chosen == FSYNC_FAILS) return fail_with(EIO);
    step_begins("fsync");
    int result = real_fsync(fd);
    step_ended("fsync");
    return result;
}

/* The folder of PATH, as stat() sees it, and the name in it. */
static bool place_of(const char* path, struct stat* folder, const char** name) {
    char copy[4096];
    const char* slash = strrchr(path, '/');
    *name = slash != NULL ? slash + 1 : path;
    int length = slash != NULL ? (int)(slash - path) : 0;
    snprintf(copy, sizeof copy, "%.*s", length, path);
    return stat(slash == NULL ? "." : length == 0 ? "/" : copy, folder) == 0;
}

/* True when PATH names the fault's file: the same name in the same folder (the file itself
 * need not exist). */
static bool names_fault_file(const char* path) {
    struct stat folder, fault_folder;
    const char *name, *fault_name;
    return place_of(path, &folder, &name) && place_of(fault_file, &fault_folder, &fault_name) &&
           folder.st_dev == fault_folder.st_dev && folder.st_ino == fault_folder.st_ino &&
           strcmp(name, fault_name) == 0;
}

int rename(const char* from, const char* to) {
    find_real_functions();
    if (chosen == RENAME_FAILS && names_fault_file(to)) return fail_with(EIO);
    step_begins("rename");
    int result = real_rename(from, to);
    step_ended("rename");
    return result;
}

int close(int fd) {
    find_real_functions();
    if (!writes_file(fd)) return real_close(fd);
    step_begins("close");
    bool fails = chosen == CLOSE_FAILS && claim();
    int result = real_close(fd);
    step_ended("close");
    return fails ? fail_with(EIO) : result;
}

int open(const char* path, int flags, ...) {
    find_real_functions();
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = (mode_t)va_arg(arguments, int);
        va_end(arguments);
    }
    if (chosen == VANISHES_BEFORE_OPEN && names_fault_file(path) && claim()) unlink(fault_file);
    return real_open(path, flags, mode);
}

/* Memory for the calls that dlsym itself may make while malloc is being looked up. */
static void* early_block(size_t size) {
    static char early[4096] __attribute__((aligned(16)));
    static size_t used;
    size_t rounded = (size + 15) & ~(size_t)15;
    if (rounded > sizeof early - used) return NULL;
    used += rounded;
    return early + used - rounded;
}

static bool large_allocation_fails(size_t size) {
    if (chosen != ALLOCATION_FAILS || size < LARGE_ALLOCATION) return false;
    if (__atomic_add_fetch(&large_allocations, 1, __ATOMIC_SEQ_CST) != failing_allocation) {
        return false;
    }
    errno = ENOMEM;
    return true;
}

void* malloc(size_t size) {
    static bool resolving;
    if (real_malloc == NULL) {
        if (resolving) return early_block(size);
        resolving = true;
        *(void**)&real_malloc = next_definition("malloc");
        resolving = false;
    }
    if (large_allocation_fails(size)) return NULL;
    return real_malloc(size);
}

/* The program takes its large buffers aligned to huge pages. */
void* aligned_alloc(size_t alignment, size_t size) {
    if (real_aligned_alloc == NULL) *(void**)&real_aligned_alloc = next_definition("aligned_alloc");
    if (large_allocation_fails(size)) return NULL;
    return real_aligned_alloc(alignment, size);
}
