#!/usr/bin/env bash
# The shape of the built library and program: exported symbols and their version, soname
# and its links, run-time dependencies, and a program that finds its library by itself.
#
# usage: check_binaries.sh LIBRARY_FILE SONAME_LINK LINKER_LINK PROGRAM
set -uo pipefail

if [[ $# -ne 4 ]]; then
    echo "usage: $0 libdorvane.so.X.Y.Z libdorvane.so.X libdorvane.so dorvane" >&2
    exit 2
fi
library=$1 soname_link=$2 linker_link=$3 program=$4

# Each exported function with the version node it belongs to: the first seven in DORVANE_1.0,
# minify_js_tokens and minify_html_scripts in DORVANE_1.1, which inherits from it.
readonly exported=(accept@DORVANE_1.0 copy_tag@DORVANE_1.0 is_spc@DORVANE_1.0
    minify_css@DORVANE_1.0 minify_html@DORVANE_1.0 minify_js@DORVANE_1.0
    replace_str@DORVANE_1.0 minify_js_tokens@DORVANE_1.1 minify_html_scripts@DORVANE_1.1)
readonly version_nodes=(DORVANE_1.0 DORVANE_1.1)
readonly version_node=DORVANE_1.0
# Weak hooks that the compiler's start files reference in every shared object; the loader
# leaves them null when nothing defines them.
readonly start_file_hooks=(__gmon_start__ _ITM_deregisterTMCloneTable _ITM_registerTMCloneTable)

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The NEEDED entries of an ELF file, sorted, one a line.
needed_of() {
    readelf -d --wide "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p' | sort
}

joined() { tr '\n' ' ' | sed 's/ $//'; }

check_exports() {
    local expected actual
    expected=$(printf '%s\n' "${exported[@]%@*}" "${version_nodes[@]}" | sort)
    actual=$(nm -D --defined-only "$library" | awk '{print $NF}' | sed 's/@.*//' | sort)
    if [[ $actual != "$expected" ]]; then
        fail "the library defines [$(joined <<<"$actual")]," \
             "not exactly [$(joined <<<"$expected")]"
    fi
    # accept only by its version (one @), so that a plain reference to accept, the socket
    # call's name, never binds to it; the others as the default version (@@).
    local entry name node at defined
    defined=$(nm -D --defined-only "$library")
    for entry in "${exported[@]}"; do
        name=${entry%@*} node=${entry#*@}
        at=@@
        [[ $name == accept ]] && at=@
        if ! grep -Eq " T ${name}${at}${node}\$" <<<"$defined"; then
            fail "$name is not a function exported as ${name}${at}${node}"
        fi
    done
    # DORVANE_1.1 inherits from DORVANE_1.0: its version definition names the parent.
    readelf -V --wide "$library" | grep -A1 -E 'Name: DORVANE_1\.1' | grep -q 'Parent 1: DORVANE_1\.0' ||
        fail "version node DORVANE_1.1 does not inherit from DORVANE_1.0"
}

check_soname_and_links() {
    local soname
    soname=$(readelf -d --wide "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\].*/\1/p')
    [[ $soname == libdorvane.so.1 ]] || fail "the SONAME is '$soname', not 'libdorvane.so.1'"
    [[ $(basename "$library") == libdorvane.so.1.0.1 && -f $library && ! -L $library ]] ||
        fail "$library is not the library file libdorvane.so.1.0.1"
    [[ $(basename "$soname_link") == libdorvane.so.1 && -L $soname_link &&
        $(readlink -f "$soname_link") == $(readlink -f "$library") ]] ||
        fail "$soname_link is not a link named libdorvane.so.1 to $library"
    [[ $(basename "$linker_link") == libdorvane.so && -L $linker_link &&
        $(readlink -f "$linker_link") == $(readlink -f "$library") ]] ||
        fail "$linker_link is not a link named libdorvane.so to $library"
}

check_dependencies() {
    local needed
    needed=$(needed_of "$library")
    [[ $needed == libc.so.6 ]] ||
        fail "the library needs [$(joined <<<"$needed")], not only libc.so.6"
    needed=$(needed_of "$program")
    [[ $needed == $'libc.so.6\nlibdorvane.so.1' ]] ||
        fail "the program needs [$(joined <<<"$needed")], not exactly libc.so.6 and libdorvane.so.1"
}

# Every symbol the library takes from outside is the C library's, bound by its version.
check_library_imports() {
    local kind symbol hooks=" ${start_file_hooks[*]} " foreign=()
    while read -r kind symbol; do
        [[ $symbol == *@GLIBC_* ]] && continue
        [[ $kind == w && $hooks == *" $symbol "* ]] && continue
        foreign+=("$symbol")
    done < <(nm -D --undefined-only "$library")
    [[ ${#foreign[@]} -eq 0 ]] ||
        fail "the library imports ${#foreign[@]} symbol(s) that no GLIBC version node provides:" \
             "${foreign[*]}"
}

# The library allocates nothing: no allocator, and no regex (compiling one allocates).
check_library_allocates_nothing() {
    local allocating
    allocating=$(nm -D --undefined-only "$library" | awk '{print $NF}' |
        grep -E '^(malloc|calloc|realloc|reallocarray|free|posix_memalign|aligned_alloc|regcomp|regexec|strdup|strndup)(@|$)' || true)
    [[ -z $allocating ]] || fail "the library calls allocating functions: $(joined <<<"$allocating")"
}

# The program binds the minifiers when it starts: by version, and never through dlopen.
check_program_binding() {
    local imports
    imports=$(nm -D --undefined-only "$program")
    local loading
    loading=$(awk '{print $NF}' <<<"$imports" | grep -E '^(dlopen|dlmopen|dlsym|dlvsym)(@|$)')
    [[ -z $loading ]] || fail "the program refers to run-time loading: $(joined <<<"$loading")"
    local name
    for name in minify_html minify_css minify_js; do
        grep -Eq " U ${name}@${version_node}\$" <<<"$imports" ||
            fail "the program does not import ${name}@${version_node} at load time"
    done
}

# Run from the build tree with nothing pointing the loader at the library.
check_program_runs() {
    local scratch status
    scratch=$(mktemp -d) || { fail "cannot make a scratch directory"; return; }
    printf 'function add(a, b) {\n  return a  +  b; // sum\n}\n' >"$scratch/app.js"
    (cd "$scratch" && env -u LD_LIBRARY_PATH "$program" app.js app.min.js) \
        >"$scratch/out" 2>"$scratch/err"
    status=$?
    if [[ $status -ne 0 ]]; then
        fail "the program exited with $status on a .js file without LD_LIBRARY_PATH:" \
             "$(cat "$scratch/err")"
    elif ! cmp -s "$scratch/app.js" "$scratch/app.min.js"; then
        fail "the program did not write the script through unchanged"
    fi
    rm -rf "$scratch"
}

check_exports
check_soname_and_links
check_dependencies
check_library_imports
check_library_allocates_nothing
check_program_binding
check_program_runs

if [[ $failures -ne 0 ]]; then
    echo "$failures binary check(s) failed" >&2
    exit 1
fi
echo "library and program binaries: all checks passed"
