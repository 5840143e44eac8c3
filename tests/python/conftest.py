"""Shared fixtures of the Python tests: the source folder, findcp and the bundled samples.

ctest sets FCP_SOURCE_DIR, FINDCP and MAKE_MAP_SCAN (the built tools) and PYTHONPATH (the built
package)."""

import os
import subprocess
from pathlib import Path

import pytest


@pytest.fixture(scope="session")
def source_dir() -> Path:
    return Path(os.environ["FCP_SOURCE_DIR"])


@pytest.fixture(scope="session")
def sample(source_dir) -> Path:
    return source_dir / "resources" / "sample.bmp"


@pytest.fixture(scope="session")
def sample_map(source_dir) -> Path:
    return source_dir / "resources" / "sample-map.bmp"


@pytest.fixture(scope="session")
def sample_picks(source_dir) -> Path:
    return source_dir / "resources" / "sample-map.points"


@pytest.fixture(scope="session")
def sample_sheet(source_dir) -> Path:
    return source_dir / "resources" / "sample-sheet.png"


# The README's two labels of the grid sheet, its step and CRS, as findcp grid's arguments.
SHEET_LABELS = ["506,1019=432000,5213000", "1492,480=436000,5215000"]
SHEET_ARGS = [arg for label in SHEET_LABELS for arg in ("--label", label)] + [
    "--step", "1000", "--crs", "EPSG:32633"]


@pytest.fixture(scope="session")
def findcp():
    """Runs findcp with the given arguments and returns the finished process (text output)."""
    def run(*args) -> subprocess.CompletedProcess:
        return subprocess.run([os.environ["FINDCP"], *map(str, args)], capture_output=True,
                              text=True, check=False)
    return run


@pytest.fixture(scope="session")
def make_map_scan():
    """Draws a synthetic map sheet of the given size and seed into a file."""
    def make(path: Path, width: int, height: int, seed: int) -> Path:
        subprocess.run([os.environ["MAKE_MAP_SCAN"], str(path), str(width), str(height),
                        str(seed)], check=True)
        return path
    return make
