#include "site_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

namespace {

// Grows BUFFER (holding CAPACITY items of SIZE bytes) to hold at least NEEDED.
bool reserve(void** buffer, size_t* capacity, size_t needed, size_t size) {
    if (needed <= *capacity) return true;
    size_t larger = *capacity < 64 ? 64 : *capacity * 2;
    while (larger < needed)
        larger *= 2;
    void* grown = realloc(*buffer, larger * size);
    if (grown == nullptr) return false;
    *buffer = grown;
    *capacity = larger;
    return true;
}

bool add_member(SiteTree* tree, const Member& member, const char* folder, const char* name) {
    size_t folder_length = strlen(folder);
    size_t length = folder_length + (folder_length != 0) + strlen(name) + 1;
    if (!reserve(reinterpret_cast<void**>(&tree->members), &tree->capacity, tree->count + 1,
                 sizeof(Member)) ||
        !reserve(reinterpret_cast<void**>(&tree->paths), &tree->paths_capacity,
                 tree->paths_size + length, 1)) {
        return false;
    }
    char* path = tree->paths + tree->paths_size;
    snprintf(path, length, "%s%s%s", folder, folder_length != 0 ? "/" : "", name);
    tree->members[tree->count] = member;
    tree->members[tree->count].path = tree->paths_size;
    tree->count += 1;
    tree->paths_size += length;
    return true;
}

// The temporary files of a run (see begin_replacement) are never members: a folder minified in
// place after a killed run may still hold some.
bool is_temporary_name(const char* name) {
    return strncmp(name, ".dorvane-", 9) == 0 && strlen(name) == 15;
}

bool kind_of(mode_t mode, MemberKind* kind) {
    if (S_ISDIR(mode)) {
        *kind = MemberKind::folder;
    } else if (S_ISREG(mode)) {
        *kind = MemberKind::file;
    } else if (S_ISLNK(mode)) {
        *kind = MemberKind::link;
    } else {
        return false;
    }
    return true;
}

// Adds the entries of the folder open as DIR, whose path below the root is FOLDER.
bool add_entries(DIR* dir, const char* root, size_t folder_index, SiteTree* tree) {
    // The folder's path moves when the arena grows: it is copied first.
    char folder[PATH_MAX];
    snprintf(folder, sizeof folder, "%s",
             folder_index == kNoParent ? "" : path_of(*tree, tree->members[folder_index]));
    while (const struct dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || is_temporary_name(name)) continue;
        struct stat st;
        Member member = {MemberKind::file, 0, folder_index, 0, 0, 0, 0};
        if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone already
        if (!kind_of(st.st_mode, &member.kind)) {
            fprintf(stderr, "warning: skipped %s/%s%s%s: not a file, folder or link\n", root,
                    folder, folder[0] != '\0' ? "/" : "", name);
            continue;
        }
        member.size = st.st_size;
        member.mode = st.st_mode & 07777;
        member.owner = st.st_uid;
        member.group = st.st_gid;
        if (!add_member(tree, member, folder, name)) return false;
    }
    return true;
}

bool read_folder(const char* root, size_t folder_index, SiteTree* tree, FailureSink sink,
                 void* context) {
    char path[PATH_MAX];
    const char* below =
        folder_index == kNoParent ? "" : path_of(*tree, tree->members[folder_index]);
    int length = snprintf(path, sizeof path, "%s%s%s", root, below[0] != '\0' ? "/" : "", below);
    DIR* dir = length > 0 && static_cast<size_t>(length) < sizeof path ? opendir(path) : nullptr;
    if (dir == nullptr) {
        sink(context, Failure::cant_read, path, nullptr);
        return true;
    }
    bool ok = add_entries(dir, root, folder_index, tree);
    closedir(dir);
    return ok;
}

}  // namespace

// Breadth first: each folder's members are appended after it, so folders come before what they
// hold and the member list itself is the queue.
bool walk_site(const char* root, SiteTree* tree, FailureSink sink, void* context) {
    if (!read_folder(root, kNoParent, tree, sink, context)) return false;
    for (size_t k = 0; k < tree->count; ++k) {
        if (tree->members[k].kind != MemberKind::folder) continue;
        if (!read_folder(root, k, tree, sink, context)) return false;
    }
    return true;
}

void free_site_tree(SiteTree* tree) {
    free(tree->members);
    free(tree->paths);
    *tree = SiteTree{};
}
