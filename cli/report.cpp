/*
 * Turns the outcome of a run into text on standard error and an exit status. finish picks the
 * message for a Failure and returns the status without exiting, so a site run can report many
 * failures and still choose which status to keep. The two statistics functions share print_sizes
 * and differ in what they put around it. No state is kept between calls.
 */
#include "report.hpp"

#include <stdio.h>
#include <string.h>

namespace {

// "-" names standard input or output; messages say so in words.
const char* shown(const char* path, const char* dash_means) {
    // Null passes through unchanged: finish calls this for both paths before it knows the failure,
    // and a site member that can't be read may come with no destination.
    return path != nullptr && strcmp(path, "-") == 0 ? dash_means : path;
}

void print_usage(const char* program) {
    fprintf(stderr, "usage: %s /path/to/source /path/to/minified\n", program);
}

}  // namespace

// Each message sits next to the status it ends with; tests/install/check-man reads them so.
int finish(Failure failure, const Names& names) {
    const char* source = shown(names.source, "standard input");
    const char* destination = shown(names.destination, "standard output");
    // Without a default case, a compiler that warns about switches can point out a new Failure
    // that has no message yet.
    switch (failure) {
        case Failure::usage:
            print_usage(names.program);
            return 1;
        case Failure::unknown_option:
            fprintf(stderr, "error: unknown option %s\n", names.argument);
            print_usage(names.program);
            return 1;
        case Failure::bad_type:
            // Here the argument is the whole option as typed, such as --type=png; for
            // type_for_site it is the value alone, so that message adds the --type= itself.
            fprintf(stderr, "error: %s: the type must be html, css or js, as in --type=css\n",
                    names.argument);
            print_usage(names.program);
            return 1;
        case Failure::unsupported_type:
            fprintf(stderr,
                    "error: unsupported file type: %s (accepted: .html, .css, .js, or "
                    "--type=html|css|js)\n",
                    source);
            return 2;
        case Failure::cant_read:
            fprintf(stderr, "error: can't read %s\n", source);
            return 3;
        case Failure::holds_nul:
            fprintf(stderr,
                    "error: can't read %s: it holds a NUL byte (UTF-16 or binary, not text)\n",
                    source);
            return 3;
        case Failure::cant_write:
            fprintf(stderr, "error: can't write %s\n", destination);
            return 4;
        case Failure::out_of_memory:
            fputs("error: could not allocate memory\n", stderr);
            return 5;
        case Failure::nested_folders:
            fprintf(stderr,
                    "error: %s and %s lie one inside the other: give two separate folders, or "
                    "one folder twice to minify it in place\n",
                    source, destination);
            return 1;
        case Failure::type_for_site:
            fprintf(stderr, "error: --type=%s: a folder's files are typed by their extensions\n",
                    names.argument);
            return 1;
        case Failure::bad_jobs:
            fprintf(stderr, "error: DORVANE_JOBS=%s: the number of threads must be 1 to 4096\n",
                    names.argument);
            return 1;
        case Failure::none:
            return 0;
    }
    return 1;  // not reached: no failure may end with status 0
}

namespace {

// The sizes, as in 200 - 199 => 1 bytes ( 0%), then ENDING.
void print_sizes(size_t source_length, size_t result_length, const char* ending) {
    // Computed in single precision; an empty source counts as kept whole rather than as 0/0.
    float percent = source_length == 0 ? 100.0f
                                       : static_cast<float>(result_length) * 100.0f /
                                             static_cast<float>(source_length);
    // The middle number is the saving, not the result. A source of 200 with a result of 1 saves
    // 199 and gives 0.5 percent, which prints as 0 because a tie rounds to the even digit, padded
    // to two places.
    fprintf(stderr, "%lu - %lu => %lu bytes (%2.0f%%)", static_cast<unsigned long>(source_length),
            static_cast<unsigned long>(source_length - result_length),
            static_cast<unsigned long>(result_length), static_cast<double>(percent));
    fputs(ending, stderr);
}

}  // namespace

void report_sizes(size_t source_length, size_t result_length) {
    print_sizes(source_length, result_length, "\n");
}

void report_site_sizes(size_t files, size_t source_length, size_t result_length, size_t copied) {
    // Room for the fixed text and the 20 digits of the largest 64-bit count: 31 bytes with the
    // final null.
    char ending[48];
    snprintf(ending, sizeof ending, ", %zu copied\n", copied);
    // The line is put together from several writes; its newline comes last, in the ending, as in 3
    // files: 200 - 199 => 1 bytes ( 0%), 2 copied.
    fprintf(stderr, "%zu files: ", files);
    print_sizes(source_length, result_length, ending);
}
