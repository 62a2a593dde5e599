#include "site_files.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "file_types.hpp"
#include "files.hpp"
#include "site_paths.hpp"

namespace {

// What a written file gets: the source's mode under the umask in another tree, as a copy would;
// in place, the file's own mode and owner.
FileMode mode_for(const SiteFiles& files, const Member& member) {
    if (!files.in_place) return {under_umask(member.mode)};
    return {member.mode, true, member.owner, member.group};
}

// Writes COUNT bytes of BYTES as the new DESTINATION.
Failure replace(const char* destination, const char* bytes, size_t count, const FileMode& mode) {
    Replacement replacement;
    if (!begin_replacement(destination, &replacement)) return Failure::cant_write;
    if (!write_all(replacement.fd, bytes, count)) {
        abandon_replacement(&replacement);
        return Failure::cant_write;
    }
    // Not flushed to the disk one by one: a kill never finds a partial file under a final name,
    // and a site's thousands of flushes would cost many times the whole run.
    return commit_replacement(&replacement, destination, mode, /*durable=*/false)
               ? Failure::none
               : Failure::cant_write;
}

Failure minify_file(SiteFiles* files, const MemberPaths& paths, const Member& member,
                    Minifier minify) {
    Text source;
    Failure failure = read_source(paths.source, &source);
    char* result = failure == Failure::none ? allocate_text(source.size + 1) : nullptr;
    if (failure == Failure::none && result == nullptr) failure = Failure::out_of_memory;
    if (failure == Failure::none) {
        size_t length = minify(source.bytes, result, source.size);
        failure = replace(paths.destination, result, length, mode_for(*files, member));
        if (failure == Failure::none) {
            files->minified.fetch_add(1);
            files->source_bytes.fetch_add(source.size);
            files->result_bytes.fetch_add(length);
        }
    }
    free(result);
    free(source.bytes);
    return failure;
}

Failure copy_file(SiteFiles* files, const MemberPaths& paths, const Member& member) {
    int in = open(paths.source, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return Failure::cant_read;
    Replacement replacement;
    Failure failure =
        begin_replacement(paths.destination, &replacement) ? Failure::none : Failure::cant_write;
    if (failure == Failure::none && !copy_contents(in, replacement.fd)) {
        abandon_replacement(&replacement);
        failure = Failure::cant_write;
    }
    if (failure == Failure::none &&
        !commit_replacement(&replacement, paths.destination, mode_for(*files, member),
                            /*durable=*/false)) {
        failure = Failure::cant_write;
    }
    close(in);
    if (failure == Failure::none) files->copied.fetch_add(1);
    return failure;
}

}  // namespace

bool paths_of(const SiteFiles& files, const char* path, MemberPaths* paths) {
    return join_path(files.source_root, path, paths->source) &&
           join_path(files.destination_root, path, paths->destination);
}

Failure write_file(SiteFiles* files, const MemberPaths& paths, const Member& member) {
    Minifier minify = minifier_for_path(paths.source, files->minify_js);
    if (minify != nullptr) return minify_file(files, paths, member, minify);
    // In place, a file that is not minified is already what it should be.
    return files->in_place ? Failure::none : copy_file(files, paths, member);
}

Failure copy_link(const MemberPaths& paths) {
    char target[PATH_MAX];
    ssize_t length = readlink(paths.source, target, sizeof target - 1);
    if (length < 0) return Failure::cant_read;
    target[length] = '\0';
    return replace_with_link(target, paths.destination) ? Failure::none : Failure::cant_write;
}
