"""Find Control Point for Python: line junctions in scanned maps, and control points.

Every function does what the ``findcp`` command of the same name does, with the command's flags
as keyword options, and gives the same results. The work runs without the GIL, so Python threads
process images in parallel. Every error of the work arrives with findcp's message: what fails
while reading or writing a file raises ``OSError`` (``FileNotFoundError`` for a missing file); an
image beyond the size limits (an array too large, or a run whose interpixel raster would exceed
them) and bad arguments raise ``ValueError``; memory running out raises ``MemoryError``.

The processing options are findcp's flags as keywords: ``interpixel``, ``pruning``,
``subpixel``, and ``point_type`` -- ``"crossing"`` (where lines cross, the default) or ``"any"``
(any meeting of lines, findcp's ``--any``). ``any=True``, the older spelling of
``point_type="any"``, is still taken.

An image argument is a path (``str`` or ``os.PathLike``), an :class:`Image` from :func:`read`,
or a 2-D numpy array:

- ``bool``: ink where True;
- ``uint8``: the pixel codes the tool works on (0 background, 1 line; 2 and 3 as in the
  processed rasters, 4 and up pass only the "any" cells of the masks, as a gray scan does);
  with ``binarize`` the values are luminances (0 black to 255 white) instead;
- any other integer or floating type: gray luminances, which need ``binarize="otsu"`` or
  ``"sauvola"``; integers are scaled from 0..max of their type and floats from 0.0..1.0 to the
  0..255 the thresholds work on.

An array is copied once into the core's bitmap (rows padded to four bytes) before the work, so
it may be non-contiguous; an :class:`Image` is processed as it is, without a copy.
"""

from __future__ import annotations

import os
from dataclasses import dataclass, field
from typing import TYPE_CHECKING, Any, Literal, NamedTuple, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

from . import _core
from ._core import MAX_THREADS, TRANSFORMS, Image

if TYPE_CHECKING:
    from ._core import _Fit, _Label, _Point

__all__ = [
    "MAX_THREADS",
    "TRANSFORMS",
    "ControlPoint",
    "FindResult",
    "Fit",
    "GridLabelling",
    "Image",
    "Point",
    "PointType",
    "SnapResult",
    "SnappedTable",
    "Table",
    "TablePoint",
    "find",
    "fit",
    "grid",
    "junctions",
    "parse_label",
    "read",
    "read_points",
    "snap",
    "write_points",
]

PathLike = Union[str, "os.PathLike[str]"]
ImageLike = Union[PathLike, Image, npt.NDArray[Any]]
# Which junctions the search reports: where lines cross, or any meeting of lines.
PointType = Literal["crossing", "any"]


class FindResult(NamedTuple):
    """What :func:`find` gives: the control point ``x``, ``y`` as ``findcp find`` prints it
    (pixel centres at whole numbers, rows down), and with ``subpixel=True`` the ``refined``
    ``(x, y)`` where the lines cross (the integer point as floats when it could not be refined);
    else ``refined`` is None.
    """

    x: int
    y: int
    refined: Optional[tuple[float, float]]


ControlPoint = FindResult  # the former name of FindResult, kept for the code that uses it


@dataclass
class TablePoint:
    """One row of a :class:`Table`: the control point's number (0 takes the next free one when
    the table is used), pixel position (pixel centres at whole numbers), map position or None,
    and whether the fits use it."""

    number: int = 0
    pixel: tuple[float, float] = (0.0, 0.0)
    map: Optional[tuple[float, float]] = None
    enabled: bool = True


Point = TablePoint  # the former name of TablePoint, kept for the code that uses it


@dataclass
class Table:
    """The control points of one image, their coordinate reference system ("EPSG:n" or WKT, ""
    when not set) and the transform to fit (helmert, affine, poly2, poly3, projective or tps).
    Numbers must be unique."""

    points: list[TablePoint] = field(default_factory=list)
    crs: str = ""
    transform: str = "affine"


class SnapResult(NamedTuple):
    """How :func:`snap` moved one point: whether a control point was ``snapped`` to, the pick it
    started ``from_``, the control point it went ``to`` (the pick when none was found) and the
    ``shift`` between them in pixels."""

    snapped: bool
    from_: tuple[float, float]
    to: tuple[float, float]
    shift: float


@dataclass
class SnappedTable(Table):
    """The table :func:`snap` gives: a :class:`Table` of the snapped points, with ``results``,
    one :class:`SnapResult` per point in the same order."""

    results: list[SnapResult] = field(default_factory=list)


@dataclass
class Fit:
    """The fit of a table's transform, as ``findcp fit`` prints it: the transform's name, its
    formula and parameters, one residual ``(dx, dy, length)`` in pixels per table point (None for
    a point without map coordinates), the RMS error of the enabled points and how many the fit
    used."""

    transform: str
    formula: str
    parameters: dict[str, float]
    residuals: list[Optional[tuple[float, float, float]]]
    rms: float
    points_used: int


@dataclass
class GridLabelling:
    """What :func:`grid` gives: the ``table`` of every crossing found (north row first, each row
    west to east; points whose residuals stood out disabled; the CRS and the transform set), the
    ``fit`` of its transform to the enabled points (None when it could not be fitted, with
    ``no_fit_reason``) and how many crossings were ``disabled``."""

    table: Table
    fit: Optional[Fit]
    no_fit_reason: str
    disabled: int

    @property
    def labelled(self) -> int:
        """How many crossings were labelled (the table's points, disabled ones included)."""
        return len(self.table.points)


def read(path: PathLike) -> Image:
    """Reads an image file, its format chosen by the extension as findcp does.

    ``Image.array`` shares the bitmap's memory: writing through it changes what the functions
    see. Palette and gray images give shape (H, W) with ``Image.palette`` as (K, 3) uint8 R, G,
    B; colour images (H, W, 3) in R, G, B order. 1- and 4-bit images are unpacked into a
    one-byte-per-pixel copy the Image owns; that array is read-only, and the functions process
    the packed bitmap as findcp does. 15- and 16-bit images give (H, W) uint16 of their packed
    pixels. Raises FileNotFoundError for a missing file and OSError for one that cannot be read.
    """
    return _core.read(os.fspath(path))


def _gray_to_uint8(array: npt.NDArray[Any]) -> npt.NDArray[np.uint8]:
    scaled: npt.NDArray[np.float64]
    if np.issubdtype(array.dtype, np.integer):
        top = np.iinfo(array.dtype).max
        scaled = np.clip(array, 0, top).astype(np.float64) * (255.0 / top)
    elif np.issubdtype(array.dtype, np.floating):
        scaled = np.clip(array, 0.0, 1.0) * 255.0
    else:
        raise ValueError(f"a {array.dtype} array is not an image: expected bool, uint8, "
                         "another integer type or a floating type")
    return np.rint(scaled).astype(np.uint8)


def _image(image: ImageLike, binarize: Optional[str]) -> Image:
    if isinstance(image, Image):
        return image
    if isinstance(image, (str, os.PathLike)):
        return read(image)
    if not isinstance(image, np.ndarray):
        raise TypeError(f"expected a path, an Image or a numpy array, not {type(image).__name__}")
    if image.ndim != 2:
        raise ValueError(f"expected a 2-D array, got {image.ndim} dimensions")
    if image.dtype == np.bool_:
        if binarize is not None:
            raise ValueError("a bool array is binary already: binarize does not apply")
        return _core.image_from_array(image.view(np.uint8))
    if image.dtype == np.uint8:
        return _core.image_from_array(image)
    if binarize is None:
        raise ValueError(f"a {image.dtype} array is gray: pass binarize='otsu' or 'sauvola'")
    return _core.image_from_array(_gray_to_uint8(image))


def _options(function: str, legacy: dict[str, bool], *, interpixel: bool, pruning: bool,
             point_type: PointType, subpixel: bool = False, threads: int = 0) -> _core.Options:
    """The core's options of a call to ``function``, with ``legacy`` its other keywords: ``any``,
    the older spelling of ``point_type="any"``, is taken, any other is a TypeError."""
    unknown = [name for name in legacy if name != "any"]
    if unknown:
        raise TypeError(f"{function}() got an unexpected keyword argument '{unknown[0]}'")
    if "any" in legacy:
        if point_type != "crossing":
            raise TypeError(f"{function}(): any= is the older spelling of point_type='any': "
                            "give one of them")
        point_type = "any" if legacy["any"] else "crossing"
    return _core.Options(interpixel=interpixel, pruning=pruning, point_type=point_type,
                         subpixel=subpixel, threads=threads)


def find(image: ImageLike, x: int, y: int, *, interpixel: bool = False, pruning: bool = False,
         point_type: PointType = "crossing", subpixel: bool = False,
         binarize: Optional[str] = None, **legacy: bool) -> Optional[FindResult]:
    """The control point near the pick (x, y), as ``findcp find IMAGE --at X,Y``; None when no
    junction is near it. ``binarize`` is "otsu" or "sauvola" (``--binarize=...``); the options
    are findcp's flags (``point_type="any"`` is ``--any``). Raises ValueError for a pick outside
    the image."""
    options = _options("find", legacy, interpixel=interpixel, pruning=pruning,
                       point_type=point_type, subpixel=subpixel)
    found = _core.find(_image(image, binarize), x, y, options, binarize)
    return None if found is None else FindResult(*found)


def junctions(image: ImageLike, *, interpixel: bool = False, pruning: bool = False,
              point_type: PointType = "crossing", subpixel: bool = False,
              binarize: Optional[str] = None, threads: int = 0,
              **legacy: bool) -> npt.NDArray[np.float64]:
    """Every junction of the whole image as a float64 array of shape (N, 2), x and y, in the
    order ``findcp junctions --out points.csv`` writes them (N is 0 when there is none).
    ``threads`` 0 runs on every hardware thread; the results do not depend on it. Raises
    ValueError, as findcp does, when the interpixel raster of a large image would exceed the
    size limits."""
    options = _options("junctions", legacy, interpixel=interpixel, pruning=pruning,
                       point_type=point_type, subpixel=subpixel, threads=threads)
    return _core.junctions(_image(image, binarize), options, binarize)


def _points(table: Table) -> list[_Point]:
    return [(p.number, p.pixel, p.map, p.enabled) for p in table.points]


def _rows(points: list[_Point]) -> list[TablePoint]:
    return [TablePoint(n, pixel, map, enabled) for n, pixel, map, enabled in points]


def snap(image: ImageLike, table: Table, *, interpixel: bool = False, pruning: bool = False,
         point_type: PointType = "crossing", subpixel: bool = False,
         binarize: Optional[str] = None, **legacy: bool) -> SnappedTable:
    """A copy of ``table`` with every point snapped to the control point near it, as ``findcp
    snap``: a point moves to the control point found at its rounded position (the refined one
    with ``subpixel``); a point with none near it, or outside the image, keeps its position and
    is disabled. Map coordinates stay. ``table`` is not changed. The copy is a
    :class:`SnappedTable`: a Table, with each point's :class:`SnapResult` in ``results``."""
    options = _options("snap", legacy, interpixel=interpixel, pruning=pruning,
                       point_type=point_type, subpixel=subpixel)
    snapped, results = _core.snap(_image(image, binarize), _points(table), table.crs,
                                  table.transform, options, binarize)
    return SnappedTable(_rows(snapped), table.crs, table.transform,
                        [SnapResult(*result) for result in results])


def read_points(path: PathLike) -> Table:
    """Reads a control-point file, QGIS points (.points) or CSV (.csv) by the extension."""
    points, crs, transform = _core.read_points(os.fspath(path))
    return Table(_rows(points), crs, transform)


def write_points(path: PathLike, points: Union[Table, npt.NDArray[np.float64]],
                 image: Union[PathLike, Image, None] = None) -> None:
    """Writes control points by the extension, atomically: QGIS points (.points), CSV (.csv) or
    a GDAL virtual raster (.vrt) that refers to ``image``, which a .vrt needs (its path, or an
    Image read from it).

    A :class:`Table` is written as ``findcp snap`` writes its output; an (N, 2) array of pixel
    positions, such as :func:`junctions` gives, as ``findcp junctions --out`` writes it (no map
    coordinates)."""
    path = os.fspath(path)
    if isinstance(image, (str, os.PathLike)):
        image = read(image)
    if isinstance(points, Table):
        _core.write_table(path, _points(points), points.crs, points.transform, image)
    else:
        _core.write_pixel_points(path, np.asarray(points, dtype=np.float64), image)


# A labelled crossing: a rough pick near it and its map coordinates.
LabelPair = tuple[tuple[float, float], tuple[float, float]]
Label = Union[str, LabelPair]


def parse_label(text: str) -> LabelPair:
    """The pick ``(x, y)`` and map coordinates ``(e, n)`` of a label written ``"X,Y=E,N"``, as
    ``findcp grid --label`` takes it. Raises ValueError with findcp's message naming a label
    that is not of that form."""
    return _core.parse_label(text)


def _number_text(value: float) -> str:
    value = float(value)
    return str(int(value)) if value.is_integer() else repr(value)


def _label(label: Label) -> _Label:
    """(pick, map, text) of a label given as "X,Y=E,N" or ((x, y), (e, n))."""
    if isinstance(label, str):
        pick, map = parse_label(label)
        return pick, map, label
    (x, y), (e, n) = label
    pick, map = (float(x), float(y)), (float(e), float(n))
    return pick, map, f"{_number_text(x)},{_number_text(y)}={_number_text(e)},{_number_text(n)}"


def grid(image: ImageLike, labels: Sequence[Label], step: float, *,
         step_y: Optional[float] = None, crs: Optional[str] = None,
         transform: Optional[str] = None, interpixel: bool = False, pruning: bool = False,
         point_type: PointType = "crossing", binarize: Optional[str] = None, threads: int = 0,
         **legacy: bool) -> GridLabelling:
    """Every crossing of the sheet's printed grid with its map coordinates, as ``findcp grid``.

    ``labels`` are two or more labelled crossings, each ``((x, y), (e, n))`` (a rough pick near
    the crossing and its map coordinates) or the command's ``"X,Y=E,N"``; ``step`` is the map
    units between grid lines (along X, and along Y too unless ``step_y`` is given). ``crs`` is
    passed to the table; ``transform`` (helmert, affine, poly2, poly3, projective, tps) is the one fitted,
    by default poly2 from 12 crossings on and affine below. The crossings are always refined.
    The table is what ``findcp grid`` writes (:func:`write_points`). Raises ValueError with
    findcp's message naming the label when the labels contradict each other or the grid."""
    options = _options("grid", legacy, interpixel=interpixel, pruning=pruning,
                       point_type=point_type, threads=threads)
    found = _core.grid(_image(image, binarize), [_label(label) for label in labels], step,
                       step if step_y is None else step_y, crs or "", transform, options,
                       binarize)
    points, table_crs, table_transform, fitted, no_fit_reason, disabled = found
    return GridLabelling(Table(_rows(points), table_crs, table_transform),
                         None if fitted is None else _fit(fitted), no_fit_reason, disabled)


def _fit(fitted: _Fit) -> Fit:
    name, formula, parameters, residuals, rms, used = fitted
    return Fit(name, formula, dict(parameters), residuals, rms, used)


def fit(table: Table, transform: str = "affine") -> Fit:
    """Fits ``transform`` (helmert, affine, poly2, poly3, projective or tps) to the table's enabled points
    with map coordinates, as ``findcp fit --transform``. Raises ValueError("no fit: ...") when
    the points do not determine it."""
    return _fit(_core.fit(_points(table), transform))
