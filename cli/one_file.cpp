#include "one_file.hpp"

#include <stdlib.h>

#include "destination.hpp"
#include "file_types.hpp"
#include "files.hpp"

namespace {

// --type, when given, overrides the extension; standard input has none.
Minifier choose_minifier(const Options& options) {
    if (options.type != nullptr) return minifier_named(options.type, options.minify_js);
    return is_standard_stream(options.source)
               ? nullptr
               : minifier_for_path(options.source, options.minify_js);
}

// Done before the destination is opened, so running out of memory leaves every file as it was.
Failure allocate_result(const Text& source, char** result) {
    *result = allocate_text(source.size + 1);
    return *result != nullptr ? Failure::none : Failure::out_of_memory;
}

}  // namespace

// The statistics come after minifying and before writing, so a failed write still shows them.
Failure minify_one_file(const Options& options) {
    Minifier minify = choose_minifier(options);
    if (minify == nullptr) return Failure::unsupported_type;
    Text source;
    char* result = nullptr;
    size_t result_length = 0;
    Destination destination;
    Failure failure = read_source(options.source, &source);
    if (failure == Failure::none) failure = allocate_result(source, &result);
    if (failure == Failure::none) {
        // Each minifier returns its output's length: no second pass over the result to find it.
        result_length = minify(source.bytes, result, source.size);
        failure = open_destination(options.destination, &destination);
    }
    if (failure == Failure::none) {
        report_sizes(source.size, result_length);
        failure = write_destination(&destination, result, result_length);
    }
    free(result);
    free(source.bytes);
    return failure;
}
