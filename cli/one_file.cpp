#include "one_file.hpp"

#include <stdlib.h>

#include "destination.hpp"
#include "file_types.hpp"
#include "files.hpp"
#include "mapped_source.hpp"

namespace {

// --type, when given, overrides the extension; standard input has none.
Minifier choose_minifier(const Options& options) {
    if (options.type != nullptr) return minifier_named(options.type, options.minify_js);
    return is_standard_stream(options.source)
               ? nullptr
               : minifier_for_path(options.source, options.minify_js);
}

// The run's state from the source on: what minifies it, and the result once there is one.
struct Run {
    const Options* options;
    Minifier minify;
    size_t source_length = 0;
    char* result = nullptr;
    size_t result_length = 0;
};

// Done before the destination is opened, so running out of memory leaves every file as it was.
Failure minify_source(const Text& source, void* context) {
    Run* run = static_cast<Run*>(context);
    run->source_length = source.size;
    run->result = allocate_text(source.size + 1);
    if (run->result == nullptr) return Failure::out_of_memory;
    // Each minifier returns its output's length: no second pass over the result to find it.
    run->result_length = run->minify(source.bytes, run->result, source.size);
    return Failure::none;
}

// The statistics come after minifying and before writing, so a failed write still shows them.
Failure write_result(const Run& run) {
    Destination destination;
    Failure failure = open_destination(run.options->destination, &destination);
    if (failure != Failure::none) return failure;
    report_sizes(run.source_length, run.result_length);
    return write_destination(&destination, run.result, run.result_length);
}

}  // namespace

Failure minify_one_file(const Options& options) {
    Run run{&options, choose_minifier(options)};
    if (run.minify == nullptr) return Failure::unsupported_type;
    Failure failure = with_source(options.source, minify_source, &run);
    if (failure == Failure::none) failure = write_result(run);
    free(run.result);
    return failure;
}
