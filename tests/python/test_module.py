"""The module against findcp: the same inputs and options give the same results, through paths,
images and arrays; the arrays share the bitmap's memory; errors keep findcp's messages."""

import ast
import inspect
import itertools
import os
import re
import subprocess
import sys
import threading
from pathlib import Path

import numpy as np
import pytest

import findcontrolpoint as fcp
import findcontrolpoint.batch
from conftest import SHEET_ARGS, SHEET_LABELS
from findcontrolpoint import _core

FLAGS = ("interpixel", "pruning", "subpixel")
# Every combination of the processing flags and point types, as keyword options.
COMBINATIONS = [dict(zip(FLAGS, values), point_type=point_type)
                for point_type in ("crossing", "any")
                for values in itertools.product((False, True), repeat=len(FLAGS))]
ANY = {"point_type": "any"}
SAMPLE_PICKS = [(62, 58), (182, 62), (301, 63), (58, 203), (183, 198), (316, 200), (10, 10)]


def cli_flags(options: dict) -> list[str]:
    flags = [f"--{name}" for name in FLAGS if options.get(name)]
    if options.get("point_type") == "any":
        flags.append("--any")
    if options.get("binarize"):
        flags.append(f"--binarize={options['binarize']}")
    return flags


def cli_find(findcp, image, x, y, options):
    """What findcp find prints, as the module gives it: None, or (x, y, refined)."""
    run = findcp("find", image, "--at", f"{x},{y}", *cli_flags(options))
    assert run.returncode in (0, 1), run.stderr
    if run.returncode == 1:
        return None
    lines = run.stdout.split("\n")
    px, py = (int(v) for v in lines[0].strip("[]").split(","))
    refined = tuple(float(v) for v in lines[1].strip("()").split(",")) if lines[1] else None
    return px, py, refined


def same_point(found, expected) -> bool:
    if found is None or expected is None:
        return found is expected
    refined = None if found.refined is None else tuple(round(v, 2) for v in found.refined)
    return (found.x, found.y, refined) == expected


def cli_junctions(findcp, tmp_path, image, options) -> np.ndarray:
    out = tmp_path / "junctions.csv"
    run = findcp("junctions", image, "--out", out, *cli_flags(options))
    assert run.returncode in (0, 1), run.stderr
    if run.returncode == 1:
        return np.zeros((0, 2))
    return np.loadtxt(out, delimiter=",", skiprows=1, ndmin=2)


@pytest.fixture(scope="session")
def gray_scan(findcp, sample, tmp_path_factory) -> Path:
    """The sample as a gray scan: through a colour JPEG (soft edges) decoded to 8-bit gray."""
    folder = tmp_path_factory.mktemp("gray")
    assert findcp("convert", sample, folder / "colour.jpg").returncode == 0
    assert findcp("convert", folder / "colour.jpg", folder / "gray.bmp",
                  "--jpeg-gray").returncode == 0
    return folder / "gray.bmp"


@pytest.fixture(scope="session")
def marked(findcp, sample, tmp_path_factory) -> Path:
    """A 24-bit copy of the sample with the control point at (60, 60) painted red."""
    path = tmp_path_factory.mktemp("marked") / "marked.bmp"
    assert findcp("find", sample, "--at", "62,58", "--mark", path).returncode == 0
    return path


@pytest.mark.parametrize("options", COMBINATIONS, ids=lambda o: "-".join(cli_flags(o)) or "none")
def test_find_on_the_sample_gives_what_findcp_prints(findcp, sample, options):
    image = fcp.read(sample)
    codes = image.array.copy()
    for x, y in SAMPLE_PICKS:
        expected = cli_find(findcp, sample, x, y, options)
        for given in (sample, str(sample), image, codes, codes == 1):
            assert same_point(fcp.find(given, x, y, **options), expected), (x, y, type(given))


@pytest.mark.parametrize("image_name, picks, options", [
    ("sample-map.bmp", [(175, 120), (1063, 148), (757, 743)], ANY),
    ("sample-map.bmp", [(175, 120), (1952, 763)], {**ANY, "subpixel": True}),
    ("sample-map.tif", [(175, 120), (1063, 148)], ANY),
    ("sample-map.tif", [(458, 427)], {**ANY, "subpixel": True, "interpixel": True}),
])
def test_find_on_the_map_sheet_gives_what_findcp_prints(findcp, source_dir, image_name, picks,
                                                        options):
    path = source_dir / "resources" / image_name
    for x, y in picks:
        assert same_point(fcp.find(path, x, y, **options), cli_find(findcp, path, x, y, options))


@pytest.mark.parametrize("binarize", ["otsu", "sauvola"])
def test_gray_scans_binarised_give_what_findcp_prints(findcp, gray_scan, binarize):
    gray = fcp.read(gray_scan).array
    for x, y in SAMPLE_PICKS[:4]:
        expected = cli_find(findcp, gray_scan, x, y, {"binarize": binarize})
        assert expected is not None
        for given in (gray_scan, gray, gray.astype(np.uint16) * 257, gray / 255.0):
            assert same_point(fcp.find(given, x, y, binarize=binarize), expected)


@pytest.mark.parametrize("options", COMBINATIONS, ids=lambda o: "-".join(cli_flags(o)) or "none")
def test_junctions_on_the_sample_give_what_findcp_writes(findcp, sample, tmp_path, options):
    expected = cli_junctions(findcp, tmp_path, sample, options)
    codes = fcp.read(sample).array
    for given in (sample, codes, codes == 1):
        found = fcp.junctions(given, **options)
        assert found.dtype == np.float64 and found.shape == expected.shape
        assert np.array_equal(found, expected)


@pytest.mark.parametrize("image_name, options", [
    ("sample-map.bmp", ANY),
    ("sample-map.bmp", {**ANY, "subpixel": True}),
    ("sample-map.tif", {"pruning": True, "interpixel": True}),
    ("sample.bmp", {"binarize": "sauvola"}),
])
def test_junctions_on_files_give_what_findcp_writes(findcp, source_dir, tmp_path, image_name,
                                                    options):
    path = source_dir / "resources" / image_name
    expected = cli_junctions(findcp, tmp_path, path, options)
    assert len(expected) > 0
    assert np.array_equal(fcp.junctions(path, threads=1, **options), expected)


@pytest.mark.parametrize("suffix", [".points", ".csv", ".vrt"])
@pytest.mark.parametrize("options", [ANY, {**ANY, "subpixel": True},
                                     {**ANY, "pruning": True, "interpixel": True}])
def test_snap_writes_the_files_findcp_writes(findcp, sample_map, sample_picks, tmp_path, suffix,
                                             options):
    expected = tmp_path / f"cli{suffix}"
    assert findcp("snap", sample_map, sample_picks, expected, *cli_flags(options)).returncode == 0
    snapped = fcp.snap(sample_map, fcp.read_points(sample_picks), **options)
    written = tmp_path / f"module{suffix}"
    fcp.write_points(written, snapped, image=sample_map)
    assert written.read_bytes() == expected.read_bytes()


@pytest.mark.parametrize("labels", [
    SHEET_LABELS, [((506, 1019), (432000, 5213000)), ((1492.0, 480.0), (436000.0, 5215000.0))]],
    ids=["text", "pairs"])
@pytest.mark.parametrize("given", ["path", "image", "array"])
def test_grid_writes_the_files_findcp_writes(findcp, sample_sheet, tmp_path, labels, given):
    image = {"path": sample_sheet, "image": fcp.read(sample_sheet),
             "array": fcp.read(sample_sheet).array}[given]
    labelled = fcp.grid(image, labels, 1000, crs="EPSG:32633")
    for suffix in (".points", ".vrt"):
        expected = tmp_path / f"cli{suffix}"
        cli = findcp("grid", sample_sheet, expected, *SHEET_ARGS)
        assert cli.returncode == 0, cli.stderr
        written = tmp_path / f"module{suffix}"
        fcp.write_points(written, labelled.table, image=sample_sheet)
        assert written.read_bytes() == expected.read_bytes()
    fitted = labelled.fit
    summary = (f"labelled {labelled.labelled} crossings, {labelled.disabled} disabled, "
               f"{labelled.table.transform} RMS {fitted.rms:.2f} px")
    assert cli.stderr.splitlines()[-1] == summary
    assert fitted.points_used == labelled.labelled - labelled.disabled > 12
    assert sum(not p.enabled for p in labelled.table.points) == labelled.disabled


@pytest.mark.parametrize("step_y, transform", [(1000, "affine"), (None, "projective")])
def test_grid_options_are_findcps_flags(findcp, sample_sheet, tmp_path, step_y, transform):
    expected = tmp_path / "cli.points"
    flags = (["--step-y", str(step_y)] if step_y else []) + ["--transform", transform]
    assert findcp("grid", sample_sheet, expected, *SHEET_ARGS, "--threads", "1",
                  *flags).returncode == 0
    labelled = fcp.grid(sample_sheet, SHEET_LABELS, 1000, step_y=step_y, crs="EPSG:32633",
                        transform=transform, threads=1)
    assert labelled.table.transform == transform
    fcp.write_points(tmp_path / "module.points", labelled.table)
    assert (tmp_path / "module.points").read_bytes() == expected.read_bytes()


@pytest.mark.parametrize("second", [
    "1492,480=436500,5215000",  # not a whole number of steps from the first
    "20,20=431000,5213000",  # no crossing near the pick
    "506,1019=432000,5213000",  # the first label again
    "510,1015=433000,5213000",  # one crossing with two positions
])
def test_grid_refuses_contradicting_labels_as_findcp(findcp, sample_sheet, tmp_path, second):
    cli = findcp("grid", sample_sheet, tmp_path / "out.points", "--label", SHEET_LABELS[0],
                 "--label", second, "--step", "1000")
    assert cli.returncode == 2
    with pytest.raises(ValueError) as raised:
        fcp.grid(sample_sheet, [SHEET_LABELS[0], second], 1000)
    assert f"findcp: {raised.value}" == cli.stderr.strip()
    assert f"label 2 ({second})" in str(raised.value)


@pytest.mark.parametrize("suffix", [".points", ".csv", ".vrt"])
def test_junction_files_are_the_files_findcp_writes(findcp, sample, tmp_path, suffix):
    expected = tmp_path / f"cli{suffix}"
    assert findcp("junctions", sample, "--out", expected).returncode == 0
    written = tmp_path / f"module{suffix}"
    fcp.write_points(written, fcp.junctions(sample), image=fcp.read(sample))
    assert written.read_bytes() == expected.read_bytes()


def test_snap_disables_a_point_with_no_junction_and_keeps_the_table(sample_map, sample_picks):
    table = fcp.read_points(sample_picks)
    table.points.append(fcp.TablePoint(0, (5.0, 5.0), (1.0, 2.0)))
    snapped = fcp.snap(sample_map, table, **ANY)
    assert [p.enabled for p in snapped.points] == [True] * 12 + [False]
    assert snapped.points[12].pixel == (5.0, 5.0) and snapped.points[12].number == 13
    assert snapped.points[0].pixel != table.points[0].pixel
    assert table.points[12].enabled and snapped.crs == table.crs == "EPSG:32633"


@pytest.mark.parametrize("options", [ANY, {**ANY, "subpixel": True}])
def test_snap_results_are_what_findcp_reports(findcp, sample_map, sample_picks, tmp_path,
                                              options):
    table = fcp.read_points(sample_picks)
    table.points.append(fcp.TablePoint(0, (5.0, 5.0), (1.0, 2.0)))
    fcp.write_points(tmp_path / "picks.points", table)
    cli = findcp("snap", sample_map, tmp_path / "picks.points", tmp_path / "out.points",
                 *cli_flags(options))
    snapped = fcp.snap(sample_map, table, **options)
    assert isinstance(snapped, fcp.Table) and len(snapped.results) == len(table.points)
    for result, before, after in zip(snapped.results, table.points, snapped.points):
        assert result.from_ == before.pixel and result.to == after.pixel
        assert result.snapped == after.enabled
        assert result.shift == pytest.approx(np.hypot(*np.subtract(result.to, result.from_)))
    moved = [r.shift for r in snapped.results if r.snapped]
    assert cli.stderr.splitlines() == [
        "point 13 at [5, 5]: no control point found, kept and disabled",
        f"snapped 12 of 13 points, mean shift {np.mean(moved):.2f} px, largest "
        f"{max(moved):.2f} px, affine RMS {fcp.fit(snapped).rms:.2f} px"]


@pytest.mark.parametrize("transform", ["helmert", "affine", "poly2", "projective"])
def test_fit_gives_what_findcp_prints(findcp, sample_map, sample_picks, tmp_path, transform):
    snapped = tmp_path / "snapped.points"
    assert findcp("snap", sample_map, sample_picks, snapped, *cli_flags(ANY)).returncode == 0
    printed = findcp("fit", snapped, "--transform", transform).stdout.splitlines()
    result = fcp.fit(fcp.read_points(snapped), transform)
    assert printed[0] == f"transform: {result.transform}, {result.points_used} points"
    assert printed[1] == result.formula
    assert printed[-1] == f"RMS error: {result.rms:.3f} px"
    rows = printed[-1 - len(result.residuals):-1]
    for row, residual in zip(rows, result.residuals):
        assert row.split(",")[-3:] == [f"{v:.3f}" for v in residual]


def test_read_points_round_trips_through_write_points(sample_picks, tmp_path):
    table = fcp.read_points(sample_picks)
    table.points[3].enabled = False
    table.points[5].map = None
    fcp.write_points(tmp_path / "copy.csv", table)  # CSV carries no CRS
    assert fcp.read_points(tmp_path / "copy.csv").points == table.points


def test_the_array_shares_the_bitmaps_memory(sample):
    image = fcp.read(sample)
    array = image.array
    assert array.base is image and np.shares_memory(array, image.array)
    assert array.shape == (300, 400) and array.dtype == np.uint8 and image.bits == 8
    assert fcp.find(image, 62, 58) == (60, 60, None)
    array[35:85, 35:85] = 0  # clear the crossing through the array
    assert fcp.find(image, 62, 58) is None
    assert fcp.find(sample, 62, 58) == (60, 60, None)


def test_a_colour_image_is_red_green_blue_in_place(marked):
    image = fcp.read(marked)
    array = image.array
    assert image.bits == 24 and array.shape == (300, 400, 3)
    assert np.shares_memory(array, image.array) and image.palette.shape == (0, 3)
    assert array[60, 60].tolist() == [255, 0, 0]
    assert array[60, 59].tolist() == [0, 0, 0] and array[0, 0].tolist() == [255, 255, 255]
    array[0, 0] = (10, 20, 30)
    assert image.array[0, 0].tolist() == [10, 20, 30]


def test_a_one_bit_image_is_unpacked_read_only(source_dir):
    image = fcp.read(source_dir / "resources" / "sample-map.tif")
    assert image.bits == 1 and image.array.shape == (1800, 2400)
    assert not image.array.flags.writeable
    assert set(np.unique(image.array)) == {0, 1}
    assert image.palette.tolist() == [[255, 255, 255], [0, 0, 0]]
    assert np.array_equal(image.array, fcp.read(source_dir / "resources" / "sample-map.bmp").array)


def test_threads_run_junctions_side_by_side(sample_map):
    expected = fcp.junctions(sample_map, threads=1, **ANY)
    image = fcp.read(sample_map)
    results = [None, None]

    def run(slot: int) -> None:
        results[slot] = fcp.junctions(image, threads=1, **ANY)

    threads = [threading.Thread(target=run, args=(slot,)) for slot in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert all(np.array_equal(r, expected) for r in results)


# Each kind of error the core gives: findcp's arguments and the module's calls on the same inputs
# (named as the inputs fixture resolves them), and the error the calls raise with the message
# findcp prints after "findcp: ".
CONTRADICTING_LABELS = [SHEET_LABELS[0], "20,20=431000,5213000"]
CORE_ERRORS = {
    "missing-image": (lambda f: ["find", f("missing.bmp"), "--at", "1,1"],
                      [lambda f: fcp.read(f("missing.bmp")),
                       lambda f: fcp.find(f("missing.bmp"), 1, 1)], FileNotFoundError),
    "broken-image": (lambda f: ["find", f("corrupt.bmp"), "--at", "1,1"],
                     [lambda f: fcp.read(f("corrupt.bmp")),
                      lambda f: fcp.find(f("corrupt.bmp"), 1, 1)], OSError),
    "image-beyond-the-size-limits": (lambda f: ["info", f("@oversized_file")],
                                     [lambda f: fcp.read(f("@oversized_file"))], OSError),
    "run-beyond-the-size-limits": (
        lambda f: ["junctions", f("@oversized_run"), "--interpixel"],
        [lambda f: fcp.junctions(f("@oversized_run"), interpixel=True)], ValueError),
    "missing-points": (lambda f: ["snap", f("@sample"), f("missing.points"), f("out.points")],
                       [lambda f: fcp.read_points(f("missing.points"))], FileNotFoundError),
    "broken-points": (lambda f: ["snap", f("@sample"), f("broken.points"), f("out.points")],
                      [lambda f: fcp.read_points(f("broken.points"))], OSError),
    "points-not-written": (
        lambda f: ["junctions", f("@sample"), "--out", f("none/out.csv")],
        [lambda f: fcp.write_points(f("none/out.csv"), fcp.junctions(f("@sample")))], OSError),
    "labels-refused": (
        lambda f: ["grid", f("@sample_sheet"), f("out.points"), "--label", CONTRADICTING_LABELS[0],
                   "--label", CONTRADICTING_LABELS[1], "--step", "1000"],
        [lambda f: fcp.grid(f("@sample_sheet"), CONTRADICTING_LABELS, 1000)], ValueError),
}


@pytest.fixture()
def inputs(tmp_path, request):
    """Resolves an input's name to its path: "@NAME" is the fixture NAME, any other name a file
    in a folder that holds a corrupt image and a broken point file."""
    (tmp_path / "corrupt.bmp").write_bytes(b"BM not a bitmap")
    (tmp_path / "broken.points").write_text("mapX,mapY,pixelX,pixelY,enable\n1,2,x,4,1\n")

    def resolve(name: str) -> str:
        if name.startswith("@"):
            return str(request.getfixturevalue(name[1:]))
        return str(tmp_path / name)
    return resolve


@pytest.mark.parametrize("case", CORE_ERRORS)
def test_core_errors_arrive_as_python_errors_with_findcps_message(findcp, inputs, case):
    arguments, calls, error = CORE_ERRORS[case]
    cli = findcp(*arguments(inputs))
    assert cli.returncode == 2
    for call in calls:
        with pytest.raises(error) as raised:
            call(inputs)
        assert type(raised.value) is error
        assert cli.stderr.endswith(f"findcp: {raised.value}\n")


@pytest.mark.parametrize("call, error, message", [
    (lambda s: fcp.find(s, 400, 10), ValueError,
     "400,10: the point lies outside the image (400 by 300)"),
    (lambda s: fcp.find(s, 60, 60, binarize="mean"), ValueError,
     "binarize=mean: expected 'otsu' or 'sauvola'"),
    (lambda s: fcp.find(np.zeros((4, 4, 3), np.uint8), 1, 1), ValueError,
     "expected a 2-D array, got 3 dimensions"),
    (lambda s: fcp.find(np.zeros((4, 4), np.uint16), 1, 1), ValueError,
     "a uint16 array is gray: pass binarize='otsu' or 'sauvola'"),
    (lambda s: fcp.junctions(np.zeros((4, 4), bool), binarize="otsu"), ValueError,
     "a bool array is binary already: binarize does not apply"),
    (lambda s: fcp.find(42, 1, 1), TypeError, "expected a path, an Image or a numpy array, not int"),
    (lambda s: fcp.find(np.zeros((2, 2_000_000_000), np.uint8), 1, 1), ValueError,
     "Image of 2000000000 by 2 pixels is too large (the limit is 2700000000 bytes of pixels)"),
    (lambda s: fcp.find(s, 60, 60, point_type="junction"), ValueError,
     "point_type=junction: expected 'crossing' or 'any'"),
    (lambda s: fcp.junctions(s, anny=True), TypeError,
     "junctions() got an unexpected keyword argument 'anny'"),
    (lambda s: fcp.snap(s, fcp.Table(), any=True, point_type="any"), TypeError,
     "snap(): any= is the older spelling of point_type='any': give one of them"),
    (lambda s: fcp.write_points("points.txt", np.zeros((1, 2))), ValueError,
     "points.txt: unknown point file format (.csv, .points or .vrt)"),
    (lambda s: fcp.write_points("points.vrt", np.zeros((1, 2))), ValueError,
     "points.vrt: a .vrt refers to its image: pass the image read from its file"),
    (lambda s: fcp.write_points("points.csv", np.zeros((2, 3))), ValueError,
     "expected an array of shape (N, 2)"),
    (lambda s: fcp.fit(fcp.Table([fcp.TablePoint(0, (1, 1), (1, 1))])), ValueError, "no fit: "),
    (lambda s: fcp.fit(fcp.Table(), "cubic"), ValueError,
     "transform=cubic: expected helmert, affine, poly2, poly3, projective or tps"),
    (lambda s: fcp.fit(fcp.Table([fcp.TablePoint(1, (1, 1), (1, 1)),
                                  fcp.TablePoint(1, (2, 2), (2, 2))])), ValueError,
     "control point number 1 is used twice"),
    (lambda s: fcp.read_points("missing.points"), FileNotFoundError, "missing.points"),
    (lambda s: fcp.grid(s, ["1,2=3", "4,5=6,7"], 1), ValueError,
     "--label 1,2=3: expected X,Y=E,N (pixel, then map coordinates)"),
    (lambda s: fcp.grid(s, ["1,2=3,4"], 1), ValueError,
     "grid: at least two labels are needed"),
    (lambda s: fcp.grid(s, ["1,2=3,4", "5,6=7,8"], 0), ValueError,
     "grid: the grid step must be a positive number"),
    (lambda s: fcp.grid(s, ["1,2=3,4", "5,6=7,8"], 1, threads=-1), ValueError,
     "threads=-1: expected a whole number from 0 to 256"),
    (lambda s: fcp.grid(s, ["1,2=3,4", "5,6=7,8"], 1, transform="cubic"), ValueError,
     "transform=cubic: expected"),
    (lambda s: fcp.grid("missing.png", ["1,2=3,4", "5,6=7,8"], 1), FileNotFoundError,
     "missing.png"),
])
def test_bad_arguments_raise(sample, call, error, message):
    with pytest.raises(error) as raised:
        call(sample)
    assert type(raised.value) is error and str(raised.value).startswith(message)


def test_a_non_contiguous_array_is_copied_as_it_reads(sample):
    codes = fcp.read(sample).array
    padded = np.zeros((300, 800), np.uint8)
    padded[:, ::2] = codes
    assert fcp.find(padded[:, ::2], 62, 58) == fcp.find(codes, 62, 58) == (60, 60, None)


# The calls that take a point type, on inputs (named as the inputs fixture resolves them) where
# the two point types give different results, but for grid, which searches its crossings among
# any intersections whatever the point type.
POINT_TYPE_CALLS = {
    "find": lambda f, **o: fcp.find(f("@sample_map"), 757, 743, **o),
    "junctions": lambda f, **o: fcp.junctions(f("@sample_map"), **o).tolist(),
    "snap": lambda f, **o: fcp.snap(f("@sample_map"), fcp.read_points(f("@sample_picks")), **o),
    "grid": lambda f, **o: fcp.grid(f("@sample_sheet"), SHEET_LABELS, 1000, **o),
}


@pytest.mark.parametrize("call", POINT_TYPE_CALLS)
def test_any_is_the_older_spelling_of_point_type(inputs, call):
    run = POINT_TYPE_CALLS[call]
    crossing = run(inputs, point_type="crossing")
    any_intersection = run(inputs, point_type="any")
    assert run(inputs, any=False) == run(inputs) == crossing
    assert run(inputs, any=True) == any_intersection
    assert (crossing != any_intersection) == (call != "grid")


def public(names) -> set[str]:
    return {name for name in names if not name.startswith("_")}


def stub_names(body: list[ast.stmt]) -> set[str]:
    """The names a stub's statements define: functions, classes and annotated attributes."""
    names = set()
    for node in body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
    return public(names)


def parameters(function: ast.FunctionDef) -> list[str]:
    arguments = function.args
    return [a.arg for a in arguments.posonlyargs + arguments.args + arguments.kwonlyargs]


def test_the_core_stub_names_every_call_of_core_and_its_parameters():
    package = Path(fcp.__file__).parent
    assert (package / "py.typed").exists()
    stub = ast.parse((package / "_core.pyi").read_text())
    assert stub_names(stub.body) == public(dir(_core))
    functions = [(_core, node) for node in stub.body if isinstance(node, ast.FunctionDef)]
    for node in stub.body:
        if isinstance(node, ast.ClassDef):
            assert stub_names(node.body) == public(vars(getattr(_core, node.name))), node.name
            functions += [(getattr(_core, node.name), f) for f in node.body
                          if isinstance(f, ast.FunctionDef) and not f.decorator_list]
    for owner, function in functions:
        # pybind11's docstring opens with the signature: "name(a: type, *, b: type = ...) -> ...".
        signature = getattr(owner, function.name).__doc__.splitlines()[0]
        assert parameters(function) == re.findall(r"(\w+): ", signature), signature


@pytest.mark.parametrize("module", [fcp, fcp.batch], ids=lambda m: m.__name__)
def test_the_packages_public_functions_are_annotated(module):
    functions = [f for name, f in vars(module).items() if inspect.isfunction(f)
                 and f.__module__ == module.__name__ and not name.startswith("_")]
    for owner in vars(module).values():
        if inspect.isclass(owner) and owner.__module__ == module.__name__:
            functions += [f for name, f in vars(owner).items()
                          if inspect.isfunction(f) and not name.startswith("_")]
    assert functions
    for function in functions:
        signature = inspect.signature(function)
        assert signature.return_annotation is not inspect.Signature.empty, function.__qualname__
        for parameter in signature.parameters.values():
            assert parameter.name == "self" or parameter.annotation is not parameter.empty, (
                function.__qualname__, parameter.name)


def test_the_package_and_its_stub_type_check_strictly():
    pytest.importorskip("mypy")
    package = Path(fcp.__file__).parent
    run = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--cache-dir", os.devnull,
                          str(package / "__init__.py"), str(package / "_core.pyi")],
                         capture_output=True, text=True, check=False)
    assert run.returncode == 0, run.stdout


def test_the_readmes_example_runs_as_its_comments_say(source_dir, tmp_path, monkeypatch, capsys):
    section = (source_dir / "README.md").read_text().split("\n## Python\n")[1]
    example = section[section.index("    import findcontrolpoint as fcp"):]
    lines = []
    for line in example.splitlines():
        if line and not line.startswith("    "):
            break
        lines.append(line[4:])
    (tmp_path / "resources").symlink_to(source_dir / "resources")
    monkeypatch.chdir(tmp_path)
    exec(compile("\n".join(lines), "README.md", "exec"), {})
    printed = capsys.readouterr().out.splitlines()
    assert printed[-1].startswith("35 0 0.26")
    assert (tmp_path / "sample-map.vrt").exists() and (tmp_path / "sheet.vrt").exists()


@pytest.mark.parametrize("binarize", ["otsu", "sauvola"])
def test_grid_on_a_gray_scan_gives_what_findcp_writes(findcp, sample_sheet, tmp_path, binarize):
    # A gray JPEG of the sheet: its lines' edges hold the grays the crossings are placed on.
    gray = tmp_path / "sheet.jpg"
    converted = findcp("convert", sample_sheet, gray, "--jpeg-gray")
    assert converted.returncode == 0, converted.stderr
    assert len(np.unique(fcp.read(gray).array)) > 2
    expected = tmp_path / "cli.points"
    cli = findcp("grid", gray, expected, *SHEET_ARGS, f"--binarize={binarize}")
    assert cli.returncode == 0, cli.stderr
    # The JPEG reads as colour with three equal channels; the array is its gray.
    for given in (gray, fcp.read(gray).array[..., 0]):
        labelled = fcp.grid(given, SHEET_LABELS, 1000, crs="EPSG:32633", binarize=binarize)
        written = tmp_path / "module.points"
        fcp.write_points(written, labelled.table)
        assert written.read_bytes() == expected.read_bytes()
