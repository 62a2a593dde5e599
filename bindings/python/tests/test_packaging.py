"""The sdist builds, away from the repository, a wheel that needs no dorvane installed."""

from __future__ import annotations

import importlib.metadata
import re
import subprocess
import sys
import tarfile
import zipfile
from pathlib import Path

import pytest
from conftest import REPO

PACKAGE = REPO / "bindings" / "python"

BUILD_SDIST = (
    "import sys; from setuptools import build_meta; print(build_meta.build_sdist(sys.argv[1]))"
)


def run(*command, **options) -> str:
    done = subprocess.run(command, capture_output=True, text=True, check=False, **options)
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout


@pytest.fixture(scope="module")
def wheel(tmp_path_factory) -> Path:
    folder = tmp_path_factory.mktemp("packaging")
    name = run(sys.executable, "-c", BUILD_SDIST, folder, cwd=PACKAGE).split()[-1]
    with tarfile.open(folder / name) as sdist:
        assert all(member.isfile() or member.isdir() for member in sdist), "links in the sdist"
        sdist.extractall(folder / "sdist")
    (unpacked,) = (folder / "sdist").iterdir()
    pip = [sys.executable, "-m", "pip", "wheel", "--no-index", "--no-deps", "--no-build-isolation"]
    run(*pip, "--wheel-dir", folder / "wheels", unpacked)
    (built,) = (folder / "wheels").glob("dorvane-*.whl")
    return built


def test_wheel_holds_the_module_and_its_types(wheel):
    names = set(zipfile.ZipFile(wheel).namelist())
    expected = {"dorvane/__init__.py", "dorvane/_dorvane.pyi", "dorvane/py.typed"}
    assert expected <= names
    assert any(name.startswith("dorvane/_dorvane.cpython-") for name in names)
    assert not [name for name in names if name.endswith((".c", ".cpp", ".h", ".hpp"))]


def test_module_needs_only_the_c_library_and_exports_only_its_init(wheel, tmp_path):
    zipfile.ZipFile(wheel).extractall(tmp_path)
    (module,) = tmp_path.glob("dorvane/_dorvane.cpython-*.so")
    needed = [
        line.split("[")[1].rstrip("]")
        for line in run("readelf", "-d", module).splitlines()
        if "(NEEDED)" in line
    ]
    assert needed == ["libc.so.6"]
    exported = [line.split()[-1] for line in run("nm", "-D", "--defined-only", module).splitlines()]
    assert exported == ["PyInit__dorvane"]
    check = (
        "import sys; sys.path.insert(0, sys.argv[1]); import dorvane; "
        "assert dorvane.__file__.startswith(sys.argv[1]); "
        "print(dorvane.minify_css('a { color : black }'))"
    )
    assert run(sys.executable, "-c", check, tmp_path).strip() == "a{color:#000}"


def test_version_is_the_librarys():
    # The package carries the library's sources, so it takes the library's version.
    project = re.search(r"project\(dorvane VERSION (\S+)", (REPO / "CMakeLists.txt").read_text())
    assert project is not None
    assert importlib.metadata.version("dorvane") == project.group(1)
