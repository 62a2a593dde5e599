// dorvane [OPTION]... SOURCE DESTINATION: minifies one HTML, CSS or JavaScript file, or a whole
// site when SOURCE is a folder.
//
// The program is linked without the C++ runtime (see cli/CMakeLists.txt), so it uses only the
// C library and POSIX. Messages go to standard error; standard output carries only the help,
// the version, and a result written to "-".
#include <signal.h>

#include "one_file.hpp"
#include "options.hpp"
#include "report.hpp"
#include "site.hpp"

namespace {

// Since Linux 5.18 an empty argv reaches the program as {""}: both mean the name is missing.
const char* invocation_name(int argc, char** argv) {
    return argc > 0 && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0] : "dorvane";
}

Failure act(const Options& options, const char* program) {
    switch (options.action) {
        case Action::help:
            return print_help(program) ? Failure::none : Failure::cant_write;
        case Action::version:
            return print_version() ? Failure::none : Failure::cant_write;
        case Action::minify:
            break;
    }
    return minify_one_file(options);
}

}  // namespace

int main(int argc, char** argv) {
    // A reader that goes away makes the write fail with EPIPE, reported like any failed write,
    // instead of killing the program without a word.
    signal(SIGPIPE, SIG_IGN);
    Names names;
    names.program = invocation_name(argc, argv);
    Options options;
    Failure failure = parse_arguments(argc, argv, &options, &names);
    if (failure == Failure::none && options.action == Action::minify && is_folder(options.source)) {
        return minify_site(options, names.program);
    }
    if (failure == Failure::none) failure = act(options, names.program);
    if (options.action != Action::minify) names.destination = "-";
    return finish(failure, names);
}
