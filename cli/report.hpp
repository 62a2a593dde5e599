// Every way a run can end, and the one place that turns each into its message and exit status.
#pragma once

#include <stddef.h>

enum class Failure {
    none,
    usage,             // not exactly two files
    unknown_option,    // an argument that starts with '-' and names no option
    bad_type,          // --type without html, css or js
    unsupported_type,  // neither the extension nor --type names a minifier
    cant_read,
    holds_nul,  // the source is not text: UTF-16, or binary
    cant_write,
    out_of_memory,
    nested_folders,  // a site's destination inside its source, or the reverse
    type_for_site,   // --type, which names one file's type, with a folder
    bad_jobs,        // DORVANE_JOBS that is not a count of threads
};

// What the messages name: the program as invoked, the files as given, and for a usage error the
// argument at fault.
struct Names {
    const char* program = "dorvane";
    const char* source = nullptr;
    const char* destination = nullptr;
    const char* argument = nullptr;
};

// Prints FAILURE's message on standard error (nothing for Failure::none) and returns its status.
int finish(Failure failure, const Names& names);

// The statistics line on standard error: the source length, the bytes saved, the result length
// and the result as a percentage of the source.
void report_sizes(size_t source_length, size_t result_length);

// The same over the minified files of a site, with the count of files copied as they are.
void report_site_sizes(size_t files, size_t source_length, size_t result_length, size_t copied);
