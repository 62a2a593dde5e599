// A whole site: SOURCE and DESTINATION are folders, and every file of the tree is minified or
// copied into the mirrored tree, on every core, each file renamed into place only when complete.
#pragma once

#include "options.hpp"
#include "report.hpp"

// True when PATH names a folder (through links): the run is then a site's.
bool is_folder(const char* path);

// Minifies the site; every failure is reported as it happens. Returns the exit status: that of
// the first failure, or 0.
int minify_site(const Options& options, const char* program);
