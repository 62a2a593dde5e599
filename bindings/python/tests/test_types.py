"""The type stubs describe the module that is installed."""

from __future__ import annotations

import subprocess
import sys

import pytest


def test_stubs_match_the_module():
    pytest.importorskip("mypy.stubtest", reason="mypy (python3-mypy) checks the stubs")
    done = subprocess.run(
        [sys.executable, "-m", "mypy.stubtest", "dorvane"], capture_output=True, text=True
    )
    assert done.returncode == 0, done.stdout + done.stderr
