"""What the tests share: the repository's program, its examples and the pinned corpus."""

from __future__ import annotations

import array
import os
import subprocess
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[3]
EXAMPLES = REPO / "examples"
CORPUS = Path(os.environ.get("DORVANE_CORPUS_CACHE", Path.home() / ".cache" / "dorvane-corpus"))
EXTENSIONS = (".html", ".css", ".js")

# Every way a text can be handed in, each made from its bytes.
TEXT_TYPES = {
    "str": bytes.decode,
    "bytes": bytes,
    "bytearray": bytearray,
    "memoryview": memoryview,
    # A view into the middle of a buffer: no NUL follows its last byte.
    "memoryview slice": lambda data: memoryview(b"<" + data + b">")[1:-1],
    "array": lambda data: array.array("B", data),
}


def as_bytes(result: str | bytes) -> bytes:
    return result.encode() if isinstance(result, str) else result


@pytest.fixture(scope="session")
def program() -> Path:
    chosen = os.environ.get("DORVANE_PROGRAM")
    if chosen is not None:
        return Path(chosen)
    built = REPO / "build" / "dorvane"
    if not built.exists():
        pytest.skip("no build/dorvane: cmake --preset default && cmake --build --preset default")
    return built


def run_program(program: Path, source: Path, destination: Path) -> subprocess.CompletedProcess:
    return subprocess.run([program, source, destination], capture_output=True, check=False)


def program_output(program: Path, source: Path, destination: Path) -> bytes:
    run = run_program(program, source, destination)
    assert run.returncode == 0, f"{source}: {run.stderr.decode()}"
    return destination.read_bytes()


# Runs the program on each source after the first two arguments, writing the n-th result to
# FOLDER/n; a failure is reported on standard error and ends the run.
_RUN_EACH = """
program=$1 folder=$2 n=0
shift 2
for source; do
    "$program" "$source" "$folder/$n" 2> /dev/null || { echo "failed on $source" >&2; exit 1; }
    n=$((n + 1))
done
"""


def program_outputs(program: Path, sources: list[Path], folder: Path) -> list[bytes]:
    """The program's output for each source, from a few shells running it side by side: far
    cheaper than starting each run from Python."""
    shells = min(8, os.cpu_count() or 1)
    chunks = [sources[i::shells] for i in range(shells)]
    runs = []
    for number, chunk in enumerate(chunks):
        (folder / str(number)).mkdir()
        command = ["bash", "-c", _RUN_EACH, "run-each", program, folder / str(number), *chunk]
        runs.append(subprocess.Popen(command, stderr=subprocess.PIPE))
    for run in runs:
        _, errors = run.communicate()
        assert run.returncode == 0, errors.decode()
    outputs = {}
    for number, chunk in enumerate(chunks):
        for index, source in enumerate(chunk):
            outputs[source] = (folder / str(number) / str(index)).read_bytes()
    return [outputs[source] for source in sources]


def pinned_npm_folders() -> list[Path]:
    """The npm packages tests/corpus/packages pins. The cache may hold others, which a checkout
    with a longer list fetched."""
    folders = []
    for line in (REPO / "tests" / "corpus" / "packages").read_text().splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[0] == "npm":
            folders.append(CORPUS / "npm" / fields[1].lstrip("@").replace("/", "-"))
    return folders


def corpus_files() -> list[Path]:
    files = []
    for top in (*pinned_npm_folders(), CORPUS / "root"):
        for folder, _, names in os.walk(top):
            files += [Path(folder, name) for name in names if name.lower().endswith(EXTENSIONS)]
    # The Debian packages hold links to files of packages not extracted.
    return sorted(file for file in files if file.is_file())
