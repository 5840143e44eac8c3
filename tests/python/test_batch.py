"""The batch runner: each sheet's files equal what findcp writes for it, on a running cluster
and on a local one; failed sheets are reported with findcp's message and the others go on; reruns
skip what is done; bad manifests exit 2."""

import json
import os
import shutil
import socket
import subprocess
import sys
from pathlib import Path

import pytest
from distributed import Client

from conftest import SHEET_ARGS, SHEET_LABELS

BATCH = [sys.executable, "-m", "findcontrolpoint.batch"]


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.fixture(scope="session")
def scheduler():
    """The address of a running cluster on this machine: a scheduler and one worker."""
    address = f"tcp://127.0.0.1:{free_port()}"
    started = [subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_scheduler",
                                 "--host", "127.0.0.1", "--port", address.rsplit(":", 1)[1],
                                 "--no-dashboard"], stderr=subprocess.DEVNULL)]
    started.append(subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_worker",
                                     address, "--nworkers", "1", "--nthreads", "1",
                                     "--no-dashboard"], stderr=subprocess.DEVNULL))
    try:
        with Client(address, timeout=60) as client:
            client.wait_for_workers(1, timeout=60)
        yield address
    finally:
        for process in reversed(started):
            process.terminate()
            process.wait(timeout=30)


@pytest.fixture(scope="session")
def archive(tmp_path_factory, make_map_scan, sample_map, sample_picks, sample_sheet) -> Path:
    """Sheets in archive/sheets: three small generated map sheets, the map-sheet sample twice
    with its picks, the grid sheet three times, and a corrupt sheet; manifests of every mode
    beside them (the third grid sheet with a contradicting label)."""
    root = tmp_path_factory.mktemp("archive")
    sheets = root / "sheets"
    sheets.mkdir()
    for seed in (1, 2, 3):
        make_map_scan(sheets / f"scan{seed}.bmp", 480, 360, seed)
    for name in ("north", "south"):
        shutil.copy(sample_map, sheets / f"{name}.bmp")
    shutil.copy(sample_picks, sheets / "picks.points")
    for name in ("east", "west", "wrong"):
        shutil.copy(sample_sheet, sheets / f"{name}.png")
    (sheets / "corrupt.bmp").write_bytes(b"BM not a bitmap")
    (root / "junctions.csv").write_text(
        "image\n" + "".join(f"sheets/scan{seed}.bmp\n" for seed in (1, 2, 3)) +
        "sheets/corrupt.bmp\n")
    (root / "snap.csv").write_text(
        "image,points\nsheets/north.bmp,sheets/picks.points\n"
        "sheets/south.bmp,sheets/picks.points\nsheets/scan1.bmp,sheets/missing.points\n")
    labels = ";".join(SHEET_LABELS)
    (root / "grid.csv").write_text(
        "image,labels,step,crs\n"
        f"sheets/east.png,\"{labels}\",1000,EPSG:32633\n"
        f"sheets/west.png,\"{labels}\",1000,EPSG:32633\n"
        f"sheets/wrong.png,\"{SHEET_LABELS[0]};1492,480=436500,5215000\",1000,EPSG:32633\n")
    return root


def run_batch(*args) -> subprocess.CompletedProcess:
    return subprocess.run([*BATCH, *map(str, args)], capture_output=True, text=True,
                          check=False)


def summary(outdir: Path) -> dict[str, dict]:
    import csv
    with open(outdir / "summary.csv", newline="") as file:
        return {row["image"]: row for row in csv.DictReader(file)}


@pytest.mark.parametrize("flags", [["--any"], ["--pruning", "--subpixel"]])
def test_junctions_write_what_findcp_writes(findcp, archive, scheduler, tmp_path, flags):
    outdir = archive / f"out-junctions{''.join(flags)}"
    run = run_batch("junctions", archive / "junctions.csv", outdir, "--scheduler", scheduler,
                    *flags)
    assert run.returncode == 1, run.stderr
    rows = summary(outdir)
    for seed in (1, 2, 3):
        expected = tmp_path / f"scan{seed}.csv"
        assert findcp("junctions", archive / "sheets" / f"scan{seed}.bmp", "--out", expected,
                      *flags).returncode == 0
        assert (outdir / f"scan{seed}.csv").read_bytes() == expected.read_bytes()
        row = rows[f"sheets/scan{seed}.bmp"]
        assert int(row["points"]) == len(expected.read_text().splitlines()) - 1 > 0
        assert row["error"] == ""
    assert rows["sheets/corrupt.bmp"]["error"].endswith("corrupt.bmp: Bitmap image is not valid")
    assert not (outdir / "corrupt.csv").exists()


def test_sheets_beyond_the_size_limits_fail_alone_with_findcps_message(
        findcp, archive, scheduler, tmp_path, oversized_run, oversized_file):
    # The first is refused by its run (interpixel), the second while it is read.
    manifest = archive / "oversized.csv"
    manifest.write_text(f"image\nsheets/scan1.bmp\n{oversized_run}\n{oversized_file}\n")
    outdir = archive / "out-oversized"
    run = run_batch("junctions", manifest, outdir, "--scheduler", scheduler, "--interpixel")
    assert run.returncode == 1, run.stderr
    rows = summary(outdir)
    expected = tmp_path / "scan1.csv"
    assert findcp("junctions", archive / "sheets" / "scan1.bmp", "--out", expected,
                  "--interpixel").returncode == 0
    assert (outdir / "scan1.csv").read_bytes() == expected.read_bytes()
    assert rows["sheets/scan1.bmp"]["error"] == ""
    for sheet in (oversized_run, oversized_file):
        cli = findcp("junctions", sheet, "--out", tmp_path / "out.csv", "--interpixel")
        assert cli.returncode == 2
        assert cli.stderr.endswith(f"findcp: {rows[str(sheet)]['error']}\n")
        assert "too large" in rows[str(sheet)]["error"]
        assert not (outdir / f"{sheet.stem}.csv").exists()


def test_snap_writes_what_findcp_writes(findcp, archive, scheduler):
    outdir = archive / "out-snap"
    run = run_batch("snap", archive / "snap.csv", outdir, "--scheduler", scheduler, "--any")
    assert run.returncode == 1, run.stderr
    reference = archive / "reference"  # beside the outputs: the VRTs' relative paths agree
    reference.mkdir()
    rows = summary(outdir)
    for name in ("north", "south"):
        for suffix in (".points", ".vrt"):
            expected = reference / f"{name}{suffix}"
            cli = findcp("snap", archive / "sheets" / f"{name}.bmp",
                         archive / "sheets" / "picks.points", expected, "--any")
            assert cli.returncode == 0
            assert (outdir / f"{name}{suffix}").read_bytes() == expected.read_bytes()
        row = rows[f"sheets/{name}.bmp"]
        assert (row["points"], row["disabled"], row["error"]) == ("12", "0", "")
        assert f"affine RMS {float(row['rms_px']):.2f} px" in cli.stderr
    assert "missing.points" in rows["sheets/scan1.bmp"]["error"]


def test_grid_writes_what_findcp_writes(findcp, archive, scheduler):
    outdir = archive / "out-grid"
    run = run_batch("grid", archive / "grid.csv", outdir, "--scheduler", scheduler)
    assert run.returncode == 1, run.stderr
    reference = archive / "reference-grid"  # beside the outputs: the VRTs' relative paths agree
    reference.mkdir()
    rows = summary(outdir)
    for name in ("east", "west"):
        for suffix in (".points", ".vrt"):
            expected = reference / f"{name}{suffix}"
            cli = findcp("grid", archive / "sheets" / f"{name}.png", expected, *SHEET_ARGS)
            assert cli.returncode == 0
            assert (outdir / f"{name}{suffix}").read_bytes() == expected.read_bytes()
        row = rows[f"sheets/{name}.png"]
        assert cli.stderr.splitlines()[-1] == (f"labelled {row['points']} crossings, "
                                               f"{row['disabled']} disabled, poly2 RMS "
                                               f"{float(row['rms_px']):.2f} px")
        assert row["error"] == ""
    wrong = findcp("grid", archive / "sheets" / "wrong.png", reference / "wrong.points",
                   "--label", SHEET_LABELS[0], "--label", "1492,480=436500,5215000",
                   "--step", "1000")
    assert wrong.returncode == 2
    assert f"findcp: {rows['sheets/wrong.png']['error']}" == wrong.stderr.strip()
    assert not (outdir / "wrong.points").exists() and not (outdir / "wrong.done").exists()


def test_grid_fits_the_transform_named(findcp, archive, scheduler, tmp_path):
    manifest = archive / "grid-affine.csv"
    manifest.write_text("image,labels,step,crs\n"
                        f"sheets/east.png,\"{';'.join(SHEET_LABELS)}\",1000,EPSG:32633\n")
    outdir = archive / "out-grid-affine"
    run = run_batch("grid", manifest, outdir, "--scheduler", scheduler, "--transform", "affine")
    assert run.returncode == 0, run.stderr
    expected = tmp_path / "east.points"
    cli = findcp("grid", archive / "sheets" / "east.png", expected, *SHEET_ARGS,
                 "--transform", "affine")
    assert (outdir / "east.points").read_bytes() == expected.read_bytes()
    rms = float(summary(outdir)["sheets/east.png"]["rms_px"])
    assert cli.stderr.splitlines()[-1].endswith(f"affine RMS {rms:.2f} px")


def test_a_grid_sheet_whose_row_changes_is_run_again(archive, scheduler):
    outdir = archive / "out-grid-rerun"
    manifest = archive / "grid-rerun.csv"
    written = []
    for step_y in ("1000", "", ""):  # a changed row runs again, the same row is skipped
        manifest.write_text("image,labels,step,step_y\n"
                            f"sheets/east.png,\"{';'.join(SHEET_LABELS)}\",1000,{step_y}\n")
        assert run_batch("grid", manifest, outdir, "--scheduler", scheduler).returncode == 0
        written.append((outdir / "east.points").stat().st_mtime_ns)
    assert written[0] < written[1] == written[2]


def test_a_local_cluster_of_two_workers_gives_the_same_files(archive, scheduler):
    outputs = {}
    for where, args in (("local", ["--workers", "2"]), ("running", ["--scheduler", scheduler])):
        outdir = archive / f"out-{where}"
        assert run_batch("junctions", archive / "junctions.csv", outdir, *args).returncode == 1
        outputs[where] = {p.name: p.read_bytes() for p in outdir.glob("scan*.csv")}
    assert len(outputs["local"]) == 3 and outputs["local"] == outputs["running"]


def test_a_rerun_skips_the_sheets_done(archive, scheduler):
    outdir = archive / "out-rerun"
    manifest = archive / "rerun.csv"
    manifest.write_text("image\nsheets/scan1.bmp\nsheets/scan2.bmp\n")
    assert run_batch("junctions", manifest, outdir, "--scheduler", scheduler).returncode == 0
    first = summary(outdir)
    written = {p.name: p.stat().st_mtime_ns for p in outdir.glob("scan*")}
    # Everything done: no cluster is contacted, not even an unreachable one.
    unreachable = f"tcp://127.0.0.1:{free_port()}"
    assert run_batch("junctions", manifest, outdir, "--scheduler", unreachable).returncode == 0
    assert summary(outdir) == first
    assert {p.name: p.stat().st_mtime_ns for p in outdir.glob("scan*")} == written
    # A sheet whose marker is gone, or a run with other options, is run again.
    (outdir / "scan2.done").unlink()
    assert run_batch("junctions", manifest, outdir, "--scheduler", scheduler).returncode == 0
    assert (outdir / "scan1.csv").stat().st_mtime_ns == written["scan1.csv"]
    assert (outdir / "scan2.csv").stat().st_mtime_ns > written["scan2.csv"]
    assert run_batch("junctions", manifest, outdir, "--scheduler", scheduler,
                     "--any").returncode == 0
    assert (outdir / "scan1.csv").stat().st_mtime_ns > written["scan1.csv"]
    # A marker of an earlier version, which recorded the point type as "any", still counts.
    marker_file = outdir / "scan1.done"
    marker = json.loads(marker_file.read_text(encoding="utf-8"))
    assert marker["options"].pop("point_type") == "any"
    marker["options"]["any"] = True
    marker_file.write_text(json.dumps(marker), encoding="utf-8")
    rerun = (outdir / "scan1.csv").stat().st_mtime_ns
    assert run_batch("junctions", manifest, outdir, "--scheduler", scheduler,
                     "--any").returncode == 0
    assert (outdir / "scan1.csv").stat().st_mtime_ns == rerun


@pytest.mark.parametrize("mode, manifest, message", [
    ("junctions", "picture\nsheets/a.bmp\n", "no column image in the header"),
    ("snap", "image\nsheets/a.bmp\n", "no column points in the header"),
    ("junctions", "image\nsheets/a.bmp\n\"\"\n", ":3: empty image"),
    ("junctions", "image\na/x.bmp\nb/x.tif\n", ":3: the image's name x is that of line 2"),
    ("grid", "image,labels\nsheets/a.png,\"1,2=3,4;5,6=7,8\"\n", "no column step in the header"),
    ("grid", "image,labels,step\nsheets/a.png,\"1,2=3;5,6=7,8\",1\n",
     ":2: --label 1,2=3: expected X,Y=E,N"),
    ("grid", "image,labels,step\nsheets/a.png,\"1,2=3,4;5,6=7,8\",-1\n",
     ":2: step -1: expected a positive number of map units"),
    ("grid", "image,labels,step,step_y\nsheets/a.png,\"1,2=3,4;5,6=7,8\",1,x\n",
     ":2: step_y x: expected a positive number of map units"),
    ("fit", "image\nsheets/a.bmp\n", "invalid choice: 'fit'"),
])
def test_a_bad_manifest_exits_2(tmp_path, mode, manifest, message):
    path = tmp_path / "manifest.csv"
    path.write_text(manifest)
    run = run_batch(mode, path, tmp_path / "out")
    assert run.returncode == 2 and message in run.stderr
    assert not (tmp_path / "out" / "summary.csv").exists()


@pytest.mark.parametrize("mode, args, message", [
    ("junctions", ["--transform", "affine"], "--transform: only grid fits a transform"),
    ("grid", ["--transform", "poly9"], "invalid choice: 'poly9'"),
])
def test_a_bad_argument_exits_2(tmp_path, mode, args, message):
    path = tmp_path / "manifest.csv"
    path.write_text("image\nsheets/a.bmp\n")
    run = run_batch(mode, path, tmp_path / "out", *args)
    assert run.returncode == 2 and message in run.stderr


def test_a_missing_manifest_exits_2(tmp_path):
    run = run_batch("junctions", tmp_path / "none.csv", tmp_path / "out")
    assert run.returncode == 2 and "none.csv" in run.stderr
