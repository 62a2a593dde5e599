#include "site_paths.hpp"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

namespace {

bool fits(int length) {
    return length >= 0 && length < PATH_MAX;
}

// PATH with every link and "." resolved, for a path whose last parts may not exist yet: the
// longest existing head is resolved and the rest appended as written.
bool absolute_path(const char* path, char (&resolved)[PATH_MAX]) {
    char head[PATH_MAX];
    char tail[PATH_MAX] = "";
    if (!fits(snprintf(head, sizeof head, "%s", path))) return false;
    while (realpath(head[0] != '\0' ? head : ".", resolved) == nullptr) {
        if (errno != ENOENT) return false;
        char* slash = strrchr(head, '/');
        char joined[PATH_MAX];
        const char* last = slash != nullptr ? slash + 1 : head;
        if (!fits(snprintf(joined, sizeof joined, "%s%s%s", last, tail[0] != '\0' ? "/" : "",
                           tail))) {
            return false;
        }
        memcpy(tail, joined, sizeof tail);
        if (slash == nullptr) {
            head[0] = '\0';
        } else {
            slash[slash == head ? 1 : 0] = '\0';  // "/x" keeps the root
        }
    }
    if (tail[0] == '\0') return true;
    char joined[PATH_MAX];
    bool at_root = strcmp(resolved, "/") == 0;
    if (!fits(snprintf(joined, sizeof joined, "%s%s%s", resolved, at_root ? "" : "/", tail))) {
        return false;
    }
    memcpy(resolved, joined, sizeof resolved);
    return true;
}

// True when INNER lies below OUTER (both absolute and resolved).
bool lies_inside(const char* inner, const char* outer) {
    size_t length = strlen(outer);
    if (strcmp(outer, "/") == 0) return strcmp(inner, "/") != 0;
    return strncmp(inner, outer, length) == 0 && inner[length] == '/';
}

// mkdir -p: each missing folder on the way is created under the umask.
bool make_folders(const char* path) {
    char partial[PATH_MAX];
    if (!fits(snprintf(partial, sizeof partial, "%s", path))) return false;
    for (char* slash = strchr(partial + 1, '/');; slash = strchr(slash + 1, '/')) {
        if (slash != nullptr) *slash = '\0';
        if (mkdir(partial, 0777) != 0 && errno != EEXIST) return false;
        if (slash == nullptr) break;
        *slash = '/';
    }
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Failure prepare_roots(const char* source, const char* destination, bool* in_place) {
    char source_path[PATH_MAX];
    char destination_path[PATH_MAX];
    if (!absolute_path(source, source_path)) return Failure::cant_read;
    if (!absolute_path(destination, destination_path)) return Failure::cant_write;
    *in_place = strcmp(source_path, destination_path) == 0;
    if (*in_place) return Failure::none;
    if (lies_inside(destination_path, source_path) || lies_inside(source_path, destination_path)) {
        return Failure::nested_folders;
    }
    return make_folders(destination) ? Failure::none : Failure::cant_write;
}

bool join_path(const char* root, const char* path, char (&full)[PATH_MAX]) {
    return fits(snprintf(full, sizeof full, "%s/%s", root, path));
}
