#include "site.hpp"

#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "files.hpp"
#include "progress.hpp"
#include "site_files.hpp"
#include "site_paths.hpp"
#include "site_tree.hpp"
#include "work_pool.hpp"

namespace {

// What became of a member of the destination tree before the files are written.
enum class FolderState : unsigned char { ready, created, failed };

struct SiteRun {
    const char* program;
    SiteFiles files;  // the roots, and the totals the file jobs add to
    SiteTree tree;
    FolderState* folders = nullptr;  // for each member; only folders' entries are used
    size_t* order = nullptr;         // the files' member indexes, largest first
    size_t file_count = 0;
    Progress progress;
    // The first failure in the run's order: members by their place in it, walk and folders
    // before files.
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    size_t first_failure = SIZE_MAX;
    int status = 0;
    size_t serial_failures = 0;
};

void record(SiteRun* run, size_t place, Failure failure, const char* source,
            const char* destination) {
    Names names;
    names.program = run->program;
    names.source = source;
    names.destination = destination;
    int status = finish(failure, names);
    pthread_mutex_lock(&run->lock);
    if (place < run->first_failure) {
        run->first_failure = place;
        run->status = status;
    }
    pthread_mutex_unlock(&run->lock);
}

// Failures met on the main thread, before any file is written, come first in order.
void record_serial(void* context, Failure failure, const char* source, const char* destination) {
    SiteRun* run = static_cast<SiteRun*>(context);
    record(run, run->serial_failures++, failure, source, destination);
}

bool parent_failed(const SiteRun& run, const Member& member) {
    return member.parent != kNoParent && run.folders[member.parent] == FolderState::failed;
}

// A folder of the destination: made if missing (writable for now, so that a read-only folder
// can be filled), kept if already there. A link or a file in its place is a failure.
FolderState make_folder(const char* path) {
    if (mkdir(path, 0700) == 0) return FolderState::created;
    struct stat st;
    bool there = errno == EEXIST && lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
    return there ? FolderState::ready : FolderState::failed;
}

// Folders and links, in walk order (a folder before what it holds), on the main thread.
void make_folders_and_links(SiteRun* run) {
    for (size_t k = 0; k < run->tree.count; ++k) {
        const Member& member = run->tree.members[k];
        if (member.kind == MemberKind::file) continue;
        run->folders[k] = parent_failed(*run, member) ? FolderState::failed : FolderState::ready;
        if (run->folders[k] == FolderState::failed || run->files.in_place) continue;
        MemberPaths paths;
        if (!paths_of(run->files, path_of(run->tree, member), &paths)) {
            run->folders[k] = FolderState::failed;
            record_serial(run, Failure::cant_read, path_of(run->tree, member), nullptr);
            continue;
        }
        Failure failure = Failure::none;
        if (member.kind == MemberKind::folder) {
            run->folders[k] = make_folder(paths.destination);
            if (run->folders[k] == FolderState::failed) failure = Failure::cant_write;
        } else {
            failure = copy_link(paths);
        }
        if (failure != Failure::none) record_serial(run, failure, paths.source, paths.destination);
    }
}

// The folders made by the run get their source's mode last, once nothing is written into them.
void give_folders_their_modes(const SiteRun& run) {
    for (size_t k = 0; k < run.tree.count; ++k) {
        if (run.folders[k] != FolderState::created) continue;
        MemberPaths paths;
        const Member& member = run.tree.members[k];
        if (paths_of(run.files, path_of(run.tree, member), &paths))
            chmod(paths.destination, under_umask(member.mode));
    }
}

int larger_first(const void* a, const void* b, void* context) {
    const Member* members = static_cast<const Member*>(context);
    off_t size_a = members[*static_cast<const size_t*>(a)].size;
    off_t size_b = members[*static_cast<const size_t*>(b)].size;
    return size_a > size_b ? -1 : size_a < size_b ? 1 : 0;
}

// The files whose folder is there, largest first, so that one large file does not finish last.
bool order_files(SiteRun* run) {
    run->order = static_cast<size_t*>(malloc(sizeof(size_t) * (run->tree.count + 1)));
    if (run->order == nullptr) return false;
    for (size_t k = 0; k < run->tree.count; ++k) {
        const Member& member = run->tree.members[k];
        if (member.kind == MemberKind::file && !parent_failed(*run, member))
            run->order[run->file_count++] = k;
    }
    qsort_r(run->order, run->file_count, sizeof(size_t), larger_first, run->tree.members);
    return true;
}

void write_one(void* context, size_t job) {
    SiteRun* run = static_cast<SiteRun*>(context);
    const Member& member = run->tree.members[run->order[job]];
    size_t place = run->serial_failures + job;
    MemberPaths paths;
    if (!paths_of(run->files, path_of(run->tree, member), &paths)) {
        record(run, place, Failure::cant_read, path_of(run->tree, member), nullptr);
    } else if (Failure failure = write_file(&run->files, paths, member); failure != Failure::none) {
        record(run, place, failure, paths.source, paths.destination);
    }
    run->progress.done_files.fetch_add(1);
    run->progress.done_bytes.fetch_add(static_cast<size_t>(member.size));
}

void draw(void* context) {
    draw_progress(&static_cast<SiteRun*>(context)->progress);
}

// DORVANE_JOBS, or every core this process may use.
Failure thread_count(unsigned* threads) {
    const char* jobs = getenv("DORVANE_JOBS");
    if (jobs == nullptr) {
        *threads = usable_cores();
        return Failure::none;
    }
    char* end = nullptr;
    unsigned long count = strtoul(jobs, &end, 10);
    if (jobs[0] < '0' || jobs[0] > '9' || *end != '\0' || count < 1 || count > 4096) {
        return Failure::bad_jobs;
    }
    *threads = static_cast<unsigned>(count);
    return Failure::none;
}

// Everything before the files: the roots, the walk, folders and links.
Failure prepare(SiteRun* run, const Options& options) {
    Failure failure = prepare_roots(options.source, options.destination, &run->files.in_place);
    if (failure != Failure::none) return failure;
    if (!walk_site(run->files.source_root, &run->tree, record_serial, run)) {
        return Failure::out_of_memory;
    }
    run->folders = static_cast<FolderState*>(calloc(run->tree.count + 1, sizeof(FolderState)));
    if (run->folders == nullptr) return Failure::out_of_memory;
    make_folders_and_links(run);
    return order_files(run) ? Failure::none : Failure::out_of_memory;
}

void write_files(SiteRun* run, unsigned threads) {
    start_progress(&run->progress, run->file_count);
    WorkList list = {run->file_count, write_one, run};
    run_work(list, threads, run->progress.on_terminal ? draw : nullptr);
    clear_progress(&run->progress);
    give_folders_their_modes(*run);
}

// PATH without its final slashes ("/" stays), in COPY when it has any.
const char* without_final_slashes(const char* path, char (&copy)[PATH_MAX]) {
    size_t length = strlen(path);
    while (length > 1 && path[length - 1] == '/')
        --length;
    if (length == strlen(path) || length >= sizeof copy) return path;
    memcpy(copy, path, length);
    copy[length] = '\0';
    return copy;
}

// A failure before any member is touched: one message and its status, as for one file.
int refuse(Failure failure, const Options& options, const char* program) {
    Names names;
    names.program = program;
    names.source = options.source;
    names.destination = options.destination;
    names.argument = failure == Failure::bad_jobs ? getenv("DORVANE_JOBS") : options.type;
    return finish(failure, names);
}

}  // namespace

bool is_folder(const char* path) {
    struct stat st;
    return !is_standard_stream(path) && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int minify_site(const Options& options, const char* program) {
    unsigned threads = 1;
    Failure failure = options.type != nullptr ? Failure::type_for_site : thread_count(&threads);
    if (failure == Failure::none && is_standard_stream(options.destination)) {
        failure = Failure::cant_write;
    }
    if (failure != Failure::none) return refuse(failure, options, program);
    SiteRun run;
    run.program = program;
    // Without a final slash, so that members are named "site/a.css" whatever the spelling.
    char source_root[PATH_MAX];
    char destination_root[PATH_MAX];
    run.files.source_root = without_final_slashes(options.source, source_root);
    run.files.destination_root = without_final_slashes(options.destination, destination_root);
    run.files.minify_js = options.minify_js;
    failure = prepare(&run, options);
    if (failure == Failure::none) write_files(&run, threads);
    int status = failure != Failure::none ? refuse(failure, options, program) : run.status;
    if (status == 0) {
        report_site_sizes(run.files.minified.load(), run.files.source_bytes.load(),
                          run.files.result_bytes.load(), run.files.copied.load());
    }
    free(run.order);
    free(run.folders);
    free_site_tree(&run.tree);
    return status;
}
