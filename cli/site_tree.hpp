// The members of a site: every folder, file and symbolic link below its root, found before
// anything is written.
#pragma once

#include <stddef.h>
#include <sys/types.h>

#include "report.hpp"

enum class MemberKind { folder, file, link };

struct Member {
    MemberKind kind;
    size_t path;    // offset of its path below the root ("css/site.css") in SiteTree::paths
    size_t parent;  // index of its folder, or kNoParent for the root's own members
    off_t size;
    mode_t mode;  // the permission bits
    uid_t owner;
    gid_t group;
};

constexpr size_t kNoParent = static_cast<size_t>(-1);

struct SiteTree {
    Member* members = nullptr;  // folders before what they hold
    size_t count = 0;
    size_t capacity = 0;
    char* paths = nullptr;  // the members' paths, each NUL-terminated
    size_t paths_size = 0;
    size_t paths_capacity = 0;
};

// Where a failure met while walking or writing goes: its message is printed and its status kept.
using FailureSink = void (*)(void* context, Failure failure, const char* source,
                             const char* destination);

// Walks the tree at ROOT, never following a link. A folder that cannot be read is reported to
// SINK and left empty; FIFOs, sockets and devices are skipped with a warning. False when memory
// runs out.
bool walk_site(const char* root, SiteTree* tree, FailureSink sink, void* context);

void free_site_tree(SiteTree* tree);

inline const char* path_of(const SiteTree& tree, const Member& member) {
    return tree.paths + member.path;
}
