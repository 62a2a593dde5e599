// The command line: options, then SOURCE and DESTINATION.
#pragma once

#include "report.hpp"

enum class Action { minify, help, version };

struct Options {
    Action action = Action::minify;
    const char* type = nullptr;  // --type's value, or null when the extension decides
    bool minify_js = false;      // --minify-js: scripts go through the token pass
    const char* source = nullptr;
    const char* destination = nullptr;
};

// Reads ARGV into OPTIONS. On a usage error, NAMES->argument is the argument at fault.
Failure parse_arguments(int argc, char** argv, Options* options, Names* names);

// The help text and the version line, on standard output; false when they could not be written.
bool print_help(const char* program);
bool print_version();
