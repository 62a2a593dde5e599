// One member of a site at a time: a file minified or copied, a link recreated. Safe to call from
// several threads at once.
#pragma once

#include <limits.h>
#include <stddef.h>

#include <atomic>

#include "report.hpp"
#include "site_tree.hpp"

struct SiteFiles {
    const char* source_root = nullptr;
    const char* destination_root = nullptr;
    bool in_place = false;   // the two roots are one folder: only minified files change
    bool minify_js = false;  // --minify-js
    // What the summary line counts.
    std::atomic<size_t> minified{0};
    std::atomic<size_t> source_bytes{0};
    std::atomic<size_t> result_bytes{0};
    std::atomic<size_t> copied{0};
};

struct MemberPaths {
    char source[PATH_MAX];
    char destination[PATH_MAX];
};

// The member at PATH below the roots, in each tree; false when a path gets too long.
bool paths_of(const SiteFiles& files, const char* path, MemberPaths* paths);

// Minifies the file if its extension selects a minifier, exactly as for one file, or copies it
// byte for byte; the result is renamed over the destination only when complete.
Failure write_file(SiteFiles* files, const MemberPaths& paths, const Member& member);

// Recreates the link, pointing where the source's points: links are never followed.
Failure copy_link(const MemberPaths& paths);
