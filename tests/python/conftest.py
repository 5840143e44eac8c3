"""Shared fixtures of the Python tests: the source folder, findcp, the bundled samples and sheets
beyond the size limits.

ctest sets FCP_SOURCE_DIR, FINDCP and MAKE_MAP_SCAN (the built tools) and PYTHONPATH (the built
package)."""

import itertools
import os
import struct
import subprocess
import zlib
from pathlib import Path
from typing import Iterable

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


def write_png(path: Path, width: int, height: int, bits: int, rows: Iterable[bytes]) -> Path:
    """A gray PNG whose header declares the given size, of the rows given (each a filter byte and
    the packed pixels), compressed as they come: a blank sheet of gigapixels takes a few hundred
    kilobytes."""
    def chunk(kind: bytes, body: bytes) -> bytes:
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body)))

    compress = zlib.compressobj()
    data = b"".join(compress.compress(row) for row in rows) + compress.flush()
    header = struct.pack(">IIBBBBB", width, height, bits, 0, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) +
                     chunk(b"IEND", b""))
    return path


# The side of the smallest square sheet whose interpixel raster the size limits refuse. Read, it
# is a 1-bit image of 84 MB; its run binarises it to 8 bits (675 MB) before it is refused.
OVERSIZED_RUN_SIDE = 25981


@pytest.fixture(scope="session")
def oversized_run(tmp_path_factory) -> Path:
    """A blank 1-bit sheet that reads, but whose whole-image run with interpixel exceeds the
    size limits."""
    white_row = b"\0" + b"\xff" * ((OVERSIZED_RUN_SIDE + 7) // 8)
    return write_png(tmp_path_factory.mktemp("oversized") / "vast.png", OVERSIZED_RUN_SIDE,
                     OVERSIZED_RUN_SIDE, 1, itertools.repeat(white_row, OVERSIZED_RUN_SIDE))


@pytest.fixture(scope="session")
def oversized_file(tmp_path_factory) -> Path:
    """A PNG whose header declares an 8-bit image of 100000 by 100000 pixels, beyond the size
    limits: refused while it is read."""
    return write_png(tmp_path_factory.mktemp("oversized-file") / "huge.png", 100000, 100000, 8,
                     [b"\0" * 16])
