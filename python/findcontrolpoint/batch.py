"""Whole archives of sheets on a Dask cluster.

    python3 -m findcontrolpoint.batch junctions|snap|grid MANIFEST OUTDIR
        [--scheduler ADDRESS] [--workers N] [--threads N] [--interpixel] [--pruning] [--any]
        [--subpixel] [--binarize[=otsu|sauvola]] [--transform NAME]

MANIFEST is a CSV file with a header: ``image`` for every mode; ``points`` (the rough picks,
.points or .csv) for snap; ``labels`` (two or more labelled crossings, ``X,Y=E,N;X,Y=E,N``) and
``step`` (and optionally ``step_y`` and ``crs``) for grid, as ``findcp grid``'s ``--label``,
``--step``, ``--step-y`` and ``--crs``. Relative paths are taken from the manifest's folder.
Each sheet's files go to OUTDIR, named by the image's stem: ``<stem>.csv`` for junctions (as
``findcp junctions --out``; a sheet with no junction gets the header alone), ``<stem>.points``
and ``<stem>.vrt`` for snap and grid (as ``findcp snap`` and ``findcp grid``).
``OUTDIR/summary.csv`` then lists every sheet: image, points, disabled, rms_px (snap's affine
RMS, the RMS of grid's fit), seconds and the error of a failed sheet. grid always refines its
crossings: it refuses ``--subpixel``; ``--transform`` (grid only) names the transform fitted, as
``findcp grid --transform``.

Every file is written atomically, and ``<stem>.done`` last, so a rerun skips the sheets already
done with the same options and the same manifest row, and an interrupted archive resumes.
Without ``--scheduler`` a local cluster of N worker processes (default: one per core) runs the
sheets, one thread each; with it, a running cluster does (every worker must see the sheets at
the same paths). Exit status: 0 when
every sheet succeeded, 1 when some failed, 2 for a bad manifest or arguments.
"""

from __future__ import annotations

import argparse
import csv
import gc
import io
import json
import math
import os
import sys
import time
from pathlib import Path
from typing import TYPE_CHECKING, Optional

import findcontrolpoint as fcp

if TYPE_CHECKING:
    import distributed

SUMMARY_FIELDS = ["image", "points", "disabled", "rms_px", "seconds", "error"]
MAX_THREADS = fcp.MAX_THREADS
MODES = ["junctions", "snap", "grid"]
# The manifest's columns each mode needs (grid may also have step_y and crs).
COLUMNS = {"junctions": ["image"], "snap": ["image", "points"],
           "grid": ["image", "labels", "step"]}


class ManifestError(Exception):
    """A manifest that cannot be run; the batch exits with status 2."""


def _write_atomically(path: Path, text: str) -> None:
    temporary = path.with_name(f".{path.name}.tmp")
    temporary.write_text(text, encoding="utf-8")
    os.replace(temporary, path)


def outputs(mode: str, outdir: Path, stem: str) -> list[Path]:
    """The files a sheet's run writes, in the order written."""
    suffixes = [".csv"] if mode == "junctions" else [".points", ".vrt"]  # snap, grid
    return [outdir / f"{stem}{suffix}" for suffix in suffixes]


def _write_table(row: dict, table: "fcp.Table", files: list[Path], sheet: "fcp.Image") -> None:
    """Writes a table's files (as findcp does for the sheet) and its points to the row."""
    for path in files:
        fcp.write_points(path, table, image=sheet)
    row["points"] = len(table.points)
    row["disabled"] = sum(not p.enabled for p in table.points)


def _rms(fitted: Optional["fcp.Fit"]) -> str:
    return "" if fitted is None else f"{fitted.rms:.3f}"


def _affine(table: "fcp.Table") -> Optional["fcp.Fit"]:
    try:
        return fcp.fit(table, "affine")
    except ValueError:
        return None  # too few points for a fit: no RMS


def run_sheet(mode: str, image: str, inputs: dict, outdir: str, options: dict) -> dict:
    """Runs one sheet and returns its summary row; its error in the row when it failed. Runs
    on a Dask worker. ``inputs`` are the sheet's own from the manifest: ``points`` for snap;
    ``labels``, ``step``, ``step_y`` and ``crs`` for grid."""
    start = time.monotonic()
    row: dict[str, object] = {"points": "", "disabled": "", "rms_px": "", "error": ""}
    stem = Path(image).stem
    files = outputs(mode, Path(outdir), stem)
    try:
        sheet = fcp.read(image)
        if mode == "junctions":
            found = fcp.junctions(sheet, **options)
            fcp.write_points(files[0], found)
            row["points"] = len(found)
        elif mode == "snap":
            table = fcp.snap(sheet, fcp.read_points(inputs["points"]), **options)
            _write_table(row, table, files, sheet)
            row["rms_px"] = _rms(_affine(table))
        else:
            labelled = fcp.grid(sheet, **inputs, **options)
            _write_table(row, labelled.table, files, sheet)
            row["rms_px"] = _rms(labelled.fit)
    except (OSError, ValueError, MemoryError) as error:
        row["error"] = str(error)
    row["seconds"] = f"{time.monotonic() - start:.2f}"
    if not row["error"]:
        marker = {"options": options, "inputs": inputs, "row": row}
        _write_atomically(Path(outdir) / f"{stem}.done", json.dumps(marker))
    return row


def _recorded_options(recorded: object) -> object:
    """The options a marker recorded, named as now: markers of earlier versions hold the point
    type as ``any``, a bool."""
    if not isinstance(recorded, dict) or "any" not in recorded:
        return recorded
    named = {key: value for key, value in recorded.items() if key != "any"}
    named["point_type"] = "any" if recorded["any"] else "crossing"
    return named


def done_row(mode: str, outdir: Path, sheet: dict, options: dict) -> Optional[dict]:
    """The summary row of a sheet a former run completed with the same options and inputs, else
    None."""
    stem = Path(sheet["image"]).stem
    try:
        marker = json.loads((outdir / f"{stem}.done").read_text(encoding="utf-8"))
    except (OSError, ValueError):
        return None
    if _recorded_options(marker.get("options")) != options or marker.get("inputs") != sheet["inputs"]:
        return None
    if not all(path.exists() for path in outputs(mode, outdir, stem)):
        return None
    return marker["row"]


def _step(text: str, column: str) -> float:
    try:
        step = float(text)
    except ValueError:
        step = math.nan
    if not (math.isfinite(step) and step > 0):
        raise ValueError(f"{column} {text}: expected a positive number of map units")
    return step


def grid_inputs(row: dict) -> dict:
    """The keyword arguments of :func:`findcontrolpoint.grid` from a manifest row: labels split
    at ";" (each checked as X,Y=E,N), step, step_y (None when empty) and crs. Raises ValueError
    for a label or step that does not parse."""
    labels = [label.strip() for label in row["labels"].split(";") if label.strip()]
    for label in labels:
        fcp.parse_label(label)  # raises ValueError naming a label that is not X,Y=E,N
    step_y = (row.get("step_y") or "").strip()
    return {"labels": labels, "step": _step(row["step"].strip(), "step"),
            "step_y": _step(step_y, "step_y") if step_y else None,
            "crs": (row.get("crs") or "").strip()}


def read_manifest(path: Path, mode: str) -> list[dict]:
    """The sheets of the manifest: name (as written), image as an absolute path and inputs (see
    :func:`run_sheet`; points as an absolute path). Raises ManifestError for a manifest that
    cannot be run."""
    try:
        with open(path, newline="", encoding="utf-8-sig") as file:
            rows = list(csv.DictReader(file))
            header = rows[0].keys() if rows else []
    except OSError as error:
        raise ManifestError(f"{path}: {error.strerror}") from error
    needed = COLUMNS[mode]
    missing = [name for name in needed if name not in header]
    if missing:
        raise ManifestError(f"{path}: no column {', '.join(missing)} in the header")
    folder = path.parent
    sheets = []
    stems: dict[str, int] = {}
    for line, row in enumerate(rows, start=2):
        if any(not (row.get(name) or "").strip() for name in needed):
            raise ManifestError(f"{path}:{line}: empty {' or '.join(needed)}")
        image = folder / row["image"].strip()
        stem = image.stem
        if stem in stems:
            raise ManifestError(f"{path}:{line}: the image's name {stem} is that of line "
                                f"{stems[stem]}: outputs are named by it")
        stems[stem] = line
        inputs = {}
        if mode == "snap":
            inputs = {"points": str(folder / row["points"].strip())}
        elif mode == "grid":
            try:
                inputs = grid_inputs(row)
            except ValueError as error:
                raise ManifestError(f"{path}:{line}: {error}") from error
        sheets.append({"name": row["image"], "image": str(image), "inputs": inputs})
    return sheets


class ProgressLine:
    """Sheets done and the time left, on one line of standard error rewritten in place."""

    def __init__(self, total: int) -> None:
        self.total = total
        self.done = 0
        self.failed = 0
        self.start = time.monotonic()

    def step(self, failed: bool) -> None:
        self.done += 1
        self.failed += failed
        elapsed = time.monotonic() - self.start
        left = round(elapsed / self.done * (self.total - self.done))
        text = f"\rbatch: {self.done} of {self.total} sheets"
        if self.failed:
            text += f", {self.failed} failed"
        text += f", about {left // 60}m{left % 60:02d}s left  "
        sys.stderr.write(text)
        sys.stderr.flush()

    def finish(self) -> None:
        if self.done:
            sys.stderr.write("\n")


def run_on_cluster(client: distributed.Client, mode: str, sheets: list[dict], outdir: Path,
                   options: dict) -> dict[str, dict]:
    """Runs the sheets on the client's cluster; their summary rows by image path."""
    from distributed import as_completed

    futures = {client.submit(run_sheet, mode, s["image"], s["inputs"], str(outdir), options,
                             pure=False): s["image"] for s in sheets}
    progress = ProgressLine(len(futures))
    rows = {}
    for future in as_completed(futures):
        image = futures[future]
        try:
            rows[image] = future.result()
        except Exception as error:  # a worker lost while on the sheet
            rows[image] = {"points": "", "disabled": "", "rms_px": "", "seconds": "",
                           "error": f"{type(error).__name__}: {error}"}
        progress.step(bool(rows[image]["error"]))
    progress.finish()
    return rows


def parse_args(argv: Optional[list[str]]) -> argparse.Namespace:
    parser = argparse.ArgumentParser(prog="python3 -m findcontrolpoint.batch",
                                     description="Runs findcp's junctions, snap or grid on "
                                                 "every sheet of a manifest, on a Dask cluster.")
    parser.add_argument("mode", choices=MODES)
    parser.add_argument("manifest", type=Path)
    parser.add_argument("outdir", type=Path)
    parser.add_argument("--scheduler", help="address of a running cluster, tcp://HOST:PORT")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1,
                        help="worker processes of the local cluster (default: one per core)")
    parser.add_argument("--threads", type=int, default=1,
                        help="threads of each sheet's whole-image run (default 1)")
    for flag in ("interpixel", "pruning", "any", "subpixel"):
        parser.add_argument(f"--{flag}", action="store_true", help=f"as findcp's --{flag}")
    parser.add_argument("--binarize", nargs="?", const="otsu", choices=["otsu", "sauvola"],
                        help="as findcp's --binarize[=otsu|sauvola]")
    parser.add_argument("--transform", choices=fcp.TRANSFORMS,
                        help="grid only: the transform fitted, as findcp grid's --transform")
    args = parser.parse_args(argv)
    if args.workers < 1:
        parser.error(f"--workers {args.workers}: expected 1 or more")
    if not 0 <= args.threads <= MAX_THREADS:
        parser.error(f"--threads {args.threads}: expected a whole number from 0 to {MAX_THREADS}")
    if args.mode == "grid" and args.subpixel:
        parser.error("--subpixel: grid always refines its crossings")
    if args.mode != "grid" and args.transform:
        parser.error(f"--transform: only grid fits a transform, not {args.mode}")
    return args


def main(argv: Optional[list[str]] = None) -> int:
    args = parse_args(argv)
    options = {"interpixel": args.interpixel, "pruning": args.pruning,
               "point_type": "any" if args.any else "crossing", "binarize": args.binarize}
    if args.mode == "grid":
        options["transform"] = args.transform
    else:
        options["subpixel"] = args.subpixel
    if args.mode != "snap":
        options["threads"] = args.threads
    try:
        sheets = read_manifest(args.manifest.absolute(), args.mode)
        outdir = args.outdir.absolute()
        outdir.mkdir(parents=True, exist_ok=True)
    except (ManifestError, OSError) as error:
        print(f"batch: {error}", file=sys.stderr)
        return 2

    rows = {}
    todo = []
    for sheet in sheets:
        row = done_row(args.mode, outdir, sheet, options)
        if row is None:
            todo.append(sheet)
        else:
            rows[sheet["image"]] = row
    if todo:
        # Dask's import makes a few hundred thousand objects that live as long as the batch: the
        # collector need not sweep them while they are made, nor in every full collection after,
        # and forked workers then share their pages instead of copying them.
        gc.disable()
        try:
            from distributed import Client, LocalCluster
        finally:
            gc.freeze()
            gc.enable()

        import dask

        # Each submission makes the client look up the source of the frame that submitted it
        # (for a dashboard's record of computations): reading the batch's own modules costs more
        # than the sheets' tasks take to send, and the record shows nothing a batch needs.
        ignored = dask.config.get("distributed.diagnostics.computations.ignore-modules")
        settings: dict[str, object] = {
            "distributed.diagnostics.computations.ignore-modules":
                [*ignored, "__main__", "findcontrolpoint", "runpy"]}
        if args.scheduler:
            with dask.config.set(settings), Client(args.scheduler) as client:
                rows.update(run_on_cluster(client, args.mode, todo, outdir, options))
        else:
            # Forked workers start in a fraction of a second, where spawned ones import
            # everything again: seconds that a short archive would notice. The local cluster
            # has no dashboard, so its workers need not sample their stacks every 10 ms for it.
            # Its scheduler hands every sheet out at once rather than one per free thread, so a
            # worker starts its next sheet without a round trip; stealing still evens the load.
            settings.update({"distributed.worker.multiprocessing-method": "fork",
                             "distributed.worker.profile.enabled": False,
                             "distributed.scheduler.worker-saturation": math.inf})
            with dask.config.set(settings), \
                    LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                                 dashboard_address=None) as cluster, Client(cluster) as client:
                rows.update(run_on_cluster(client, args.mode, todo, outdir, options))

    summary = io.StringIO()
    writer = csv.DictWriter(summary, SUMMARY_FIELDS, lineterminator="\n")
    writer.writeheader()
    for sheet in sheets:
        writer.writerow(dict(rows[sheet["image"]], image=sheet["name"]))
    _write_atomically(outdir / "summary.csv", summary.getvalue())
    return 1 if any(rows[s["image"]]["error"] for s in sheets) else 0


if __name__ == "__main__":
    status = main()
    # Every file is written and closed and the cluster is shut down: what is left is freed with
    # the process. A normal exit would first take Dask's few hundred thousand objects down one by
    # one, a tenth of a second that a short archive notices.
    sys.stdout.flush()
    sys.stderr.flush()
    os._exit(status)
