"""What the module's tests share: the prx tool as the oracle, and archives made by prx.write."""
import json
import os
import subprocess
from pathlib import Path

import pytest

import prx

PROJECT = Path(__file__).resolve().parents[2]


def _tool():
    path = os.environ.get("PRX_TOOL") or str(PROJECT / "build" / "plain" / "tools" / "prx")
    return path if os.access(path, os.X_OK) else None


@pytest.fixture(scope="session")
def tool():
    """Runs the prx tool: tool("list", "--json", path) gives its CompletedProcess."""
    path = _tool()
    if path is None:
        pytest.skip("no prx tool built (set PRX_TOOL)")

    def run(*arguments, check=True):
        return subprocess.run([path, *map(str, arguments)], capture_output=True, check=check)

    return run


@pytest.fixture
def listing(tool):
    """The tool's table of contents of an archive, as `prx list --json` gives it."""
    def entries(path, *selection):
        return json.loads(tool("list", "--json", *selection, path).stdout)[0]["entries"]
    return entries


# Resources shaped like a game's: several types, an ID beyond 16 bits, flags, empty data.
SAMPLE = [("XPK", 600, b"\x01\x70\x7e\xa5" + bytes(range(40))),
          ("LVS", 18010, b"\xc3\x7e\x1c\x0b level"),
          ("XPK", 601, b"x" * 20),
          ("XPK", 66136, b"high half"),
          ("RDT", 1000, b""),
          ("LVL", 5, b"flagged", 65536)]


@pytest.fixture
def sample(tmp_path):
    """An archive of SAMPLE, written by prx.write."""
    path = tmp_path / "Sample.PRX"
    prx.write(path, SAMPLE)
    return path
