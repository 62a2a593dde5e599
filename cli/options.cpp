#include "options.hpp"

#include <stdio.h>
#include <string.h>

#include "file_types.hpp"

namespace {

// One option. APPLY gets the text after '=' (null when there is none) and says whether it is a
// value the option takes. An option is one row here: its spellings, its help line and its effect.
struct OptionRow {
    const char* long_name;   // "--type"
    const char* short_name;  // "-t", or null
    const char* help;        // the help line's text after the names
    bool (*apply)(Options* options, const char* value);
};

bool ask_for_help(Options* options, const char* value) {
    options->action = Action::help;
    return value == nullptr;
}

bool ask_for_version(Options* options, const char* value) {
    options->action = Action::version;
    return value == nullptr;
}

bool choose_type(Options* options, const char* value) {
    options->type = value;
    return value != nullptr && minifier_named(value, true) != nullptr;
}

bool choose_minify_js(Options* options, const char* value) {
    options->minify_js = true;
    return value == nullptr;
}

constexpr OptionRow option_table[] = {
    {"--help", "-h", "show this help and exit", ask_for_help},
    {"--version", "-V", "show the version and exit", ask_for_version},
    {"--type=TYPE", nullptr, "minify as TYPE (html, css or js), whatever SOURCE's extension",
     choose_type},
    {"--minify-js", nullptr, "minify scripts too: .js, .mjs (as modules) and pages' inline scripts",
     choose_minify_js},
};

// The part of a row's long name that is typed: "--type" of "--type=TYPE".
size_t typed_length(const char* long_name) {
    return strcspn(long_name, "=");
}

// The row that ARGUMENT spells, and in *VALUE what follows its '=', if any.
const OptionRow* row_for(const char* argument, const char** value) {
    *value = nullptr;
    for (const OptionRow& row : option_table) {
        if (row.short_name != nullptr && strcmp(argument, row.short_name) == 0) return &row;
        size_t length = typed_length(row.long_name);
        if (strncmp(argument, row.long_name, length) != 0) continue;
        if (argument[length] == '=') *value = argument + length + 1;
        if (argument[length] == '\0' || argument[length] == '=') return &row;
    }
    return nullptr;
}

// Applies the option ARGUMENT; help and version end the reading at once.
Failure apply_option(const char* argument, Options* options) {
    const char* value = nullptr;
    const OptionRow* row = row_for(argument, &value);
    if (row == nullptr) return Failure::unknown_option;
    if (row->apply(options, value)) return Failure::none;
    return row->apply == choose_type ? Failure::bad_type : Failure::unknown_option;
}

// A file name: "-" alone is standard input or output, not an option.
bool is_option(const char* argument) {
    return argument[0] == '-' && argument[1] != '\0';
}

// Up to two files are kept; parse_arguments counts them all.
void take_file(const char* argument, Options* options) {
    if (options->source == nullptr) {
        options->source = argument;
    } else if (options->destination == nullptr) {
        options->destination = argument;
    }
}

}  // namespace

// Options may come before, between or after the files, up to a "--".
Failure parse_arguments(int argc, char** argv, Options* options, Names* names) {
    bool options_ended = false;
    int files = 0;
    for (int k = 1; k < argc; ++k) {
        const char* argument = argv[k];
        if (!options_ended && strcmp(argument, "--") == 0) {
            options_ended = true;
            continue;
        }
        if (options_ended || !is_option(argument)) {
            ++files;
            take_file(argument, options);
            continue;
        }
        Failure failure = apply_option(argument, options);
        names->argument = argument;
        if (failure != Failure::none || options->action != Action::minify) return failure;
    }
    names->source = options->source;
    names->destination = options->destination;
    return files == 2 ? Failure::none : Failure::usage;
}

bool print_help(const char* program) {
    printf("usage: %s [OPTION]... SOURCE DESTINATION\n", program);
    fputs(
        "Minifies one HTML, CSS or JavaScript file. SOURCE's extension (.html, .css or .js, in\n"
        "any letter case) chooses the minifier, unless --type does. A SOURCE of - is standard\n"
        "input, a DESTINATION of - standard output. The statistics line goes to standard error.\n"
        "When SOURCE is a folder, so is DESTINATION: the whole site is minified or copied into\n"
        "it, on DORVANE_JOBS threads (every core by default).\n"
        "\n",
        stdout);
    for (const OptionRow& row : option_table) {
        bool has_short = row.short_name != nullptr;
        printf("  %s%s%-13s %s\n", has_short ? row.short_name : "  ", has_short ? ", " : "  ",
               row.long_name, row.help);
    }
    fputs(
        "      --            end the options: what follows is a file name\n"
        "\n"
        "Exit status: 0 done, 1 usage error, 2 unsupported type, 3 can't read SOURCE,\n"
        "4 can't write DESTINATION, 5 out of memory. See dorvane(1).\n",
        stdout);
    return fflush(stdout) == 0 && ferror(stdout) == 0;
}

bool print_version() {
    puts("dorvane " DORVANE_VERSION);
    return fflush(stdout) == 0 && ferror(stdout) == 0;
}
