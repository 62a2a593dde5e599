"""Builds dorvane._dorvane with libdorvane's sources compiled in: the package needs no dorvane
installed, and the sdist carries the sources (ext/lib links to the repository's lib/)."""

from glob import glob

from setuptools import Extension, setup

LIB = "ext/lib"
WARNINGS = ["-Wall", "-Wextra", "-Wpedantic", "-Wconversion", "-Wsign-conversion", "-Wshadow"]

lib_sources = sorted(glob(f"{LIB}/*.cpp"))
lib_headers = sorted(glob(f"{LIB}/*.h") + glob(f"{LIB}/*.hpp"))

# The library is built as the project builds it: C++20 with neither exceptions nor RTTI, so the
# module links with the C driver and needs nothing but the C library.
bundled_library = (
    "dorvane_bundled",
    {
        "sources": lib_sources,
        "cflags": [
            "-std=c++20",
            "-fno-exceptions",
            "-fno-rtti",
            "-fvisibility=hidden",
            "-fvisibility-inlines-hidden",
            # Compiled into the module, which has no version node for accept's name.
            "-DDORVANE_STATIC",
            *WARNINGS,
        ],
        "obj_deps": {"": lib_headers},
    },
)

module = Extension(
    "dorvane._dorvane",
    sources=["ext/_dorvane.c"],
    include_dirs=[LIB],
    # The library's sources too: a change to them must relink the module.
    depends=["ext/symbols.map", *lib_sources, *lib_headers],
    libraries=["dorvane_bundled"],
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
    libraries=[bundled_library],
    ext_modules=[module],
)
