"""Builds dorvane._dorvane with libdorvane's sources compiled in: the package needs no dorvane
installed, and the sdist carries the sources (ext/lib links to the repository's lib/)."""

from glob import glob

from setuptools import Extension, setup

LIB = "ext/lib"
WARNINGS = ["-Wall", "-Wextra", "-Wpedantic", "-Wconversion", "-Wsign-conversion", "-Wshadow"]


def flag_sets(listing: str) -> dict[tuple[str, ...], list[str]]:
    """The library's sources grouped by the flags its sources.txt gives them beyond its own,
    the files without any first."""
    sets: dict[tuple[str, ...], list[str]] = {(): []}
    with open(listing, encoding="utf-8") as lines:
        for line in lines:
            if line.strip() and not line.startswith("#"):
                source, *flags = line.split()
                sets.setdefault(tuple(flags), []).append(f"{LIB}/{source}")
    return sets


lib_sets = flag_sets(f"{LIB}/sources.txt")
lib_sources = [source for sources in lib_sets.values() for source in sources]
lib_headers = sorted(
    glob(f"{LIB}/**/*.h", recursive=True) + glob(f"{LIB}/**/*.hpp", recursive=True)
)

# The library is built as the project builds it: C++20 with neither exceptions nor RTTI, so the
# module links with the C driver and needs nothing but the C library.
LIB_CFLAGS = [
    "-std=c++20",
    "-fno-exceptions",
    "-fno-rtti",
    "-fvisibility=hidden",
    "-fvisibility-inlines-hidden",
    # Compiled into the module, which has no version node for accept's name.
    "-DDORVANE_STATIC",
    *WARNINGS,
]

# build_clib takes flags per library, not per file: one archive for each set of flags. The
# kernels' archives need nothing from the others, so they are linked after the first. Headers
# are found from lib/, as CMake finds them.
bundled_libraries = [
    (f"dorvane_bundled_{number}", {"sources": sources, "cflags": [*LIB_CFLAGS, *flags],
                                   "include_dirs": [LIB], "obj_deps": {"": lib_headers}})
    for number, (flags, sources) in enumerate(lib_sets.items())
]

module = Extension(
    "dorvane._dorvane",
    sources=["ext/_dorvane.c"],
    include_dirs=[LIB],
    # The library's sources too: a change to them must relink the module.
    depends=["ext/symbols.map", *lib_sources, *lib_headers],
    libraries=[name for name, _ in bundled_libraries],
    # -O3 unrolls and vectorises the module's UTF-8 loops, which transcode non-ASCII strs.
    extra_compile_args=["-std=c11", "-O3", "-DDORVANE_STATIC", *WARNINGS],
    extra_link_args=["-Wl,--version-script=ext/symbols.map", "-Wl,--as-needed"],
)

# The metadata is in pyproject.toml; the layout is here, where setuptools reads it without the
# warning it gives for [tool.setuptools] tables.
setup(
    package_dir={"": "src"},
    packages=["dorvane"],
    package_data={"dorvane": ["py.typed", "*.pyi"]},
    libraries=bundled_libraries,
    ext_modules=[module],
)
