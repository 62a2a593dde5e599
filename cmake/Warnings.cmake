# Warnings every target of the project is built with.
add_library(dorvane_warnings INTERFACE)
target_compile_options(dorvane_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
    $<$<BOOL:${DORVANE_WERROR}>:-Werror>)
option(DORVANE_WERROR "Treat warnings as errors" OFF)
