// findcontrolpoint._core: the core's calls for Python, one to one.
//
// The package's __init__.py gives them their keyword options and turns arrays into images; this
// file only converts values, releases the GIL around the core's work and turns the core's errors
// into Python's with the messages findcp prints (TranslateCoreError): what fails while reading or
// writing a file is OSError (FileNotFoundError for a missing file), an image beyond the size
// limits or a refused argument ValueError. The work throws its errors without the GIL; they are
// translated once it is taken back.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Binarize.h"
#include "Bitmap.h"
#include "ControlPointFiles.h"
#include "ControlPointProcess.h"
#include "ControlPointSnap.h"
#include "FileMessages.h"
#include "GeoTransform.h"
#include "GridLabeller.h"
#include "ImageFileErrors.h"
#include "KavroGraph.h"
#include "PreparedScan.h"
#include "WholeImageRun.h"

namespace py = pybind11;

namespace {

// An image for Python: the bitmap as the core loaded it, which every call processes, and for 1-
// and 4-bit bitmaps their indices unpacked to one byte per pixel, which the array shows.
struct TPyImage {
  TBitmap Bitmap;
  std::string Path;  // the file it was read from; empty for an array
  TBitmap Unpacked;
};

using TXY = std::pair<double, double>;
// A control point as the package's Table holds it: number, pixel, map or None, enabled.
using TPyPoint = std::tuple<int32_t, TXY, std::optional<TXY>, bool>;

// An error reading or writing a file, its message naming the file as findcp's messages do:
// OSError in Python, FileNotFoundError when the file to read is not there.
class EPyFileError : public std::runtime_error {
 public:
  EPyFileError(const std::string& Message, bool Missing)
      : std::runtime_error(Message), Missing(Missing) {}
  bool Missing;
};

// Runs Access, which reads Path (Reading) or writes it, and rethrows any error of it as
// EPyFileError naming Path.
template <class TAccess>
void AccessFile(const std::string& Path, bool Reading, const TAccess& Access) {
  try {
    Access();
  } catch (const std::exception& E) {
    throw EPyFileError(MessageNamingFile(Path, E.what()),
                       Reading && !std::filesystem::exists(Path));
  }
}

// The core's errors as Python's, with their messages (see the top of this file). The errors of
// other types pass on to pybind11's own translation (std::bad_alloc becomes MemoryError).
void TranslateCoreError(std::exception_ptr Error) {
  try {
    if (Error) std::rethrow_exception(Error);
  } catch (const EPyFileError& E) {
    PyErr_SetString(E.Missing ? PyExc_FileNotFoundError : PyExc_OSError, E.what());
  } catch (const EImageFileError& E) {
    PyErr_SetString(PyExc_OSError, E.what());
  } catch (const EControlPointFileError& E) {
    PyErr_SetString(PyExc_OSError, E.what());
  } catch (const EFileError& E) {
    PyErr_SetString(PyExc_OSError, E.what());
  } catch (const EBitmapError& E) {
    PyErr_SetString(PyExc_ValueError, E.what());
  } catch (const std::invalid_argument& E) {  // EGridLabelError among them
    PyErr_SetString(PyExc_ValueError, E.what());
  } catch (const std::out_of_range& E) {
    PyErr_SetString(PyExc_ValueError, E.what());
  }
}

TBitmap UnpackIndices(const TBitmap& Packed) {
  const int Bits = BitsPerPixel(Packed.PixelFormat());
  TBitmap Unpacked(Packed.Width(), Packed.Height(), TPixelFormat::pf8bit);
  Unpacked.SetPalette(Packed.Palette());
  for (int32_t Y = 0; Y < Packed.Height(); ++Y) {
    const uint8_t* From = Packed.ScanLine(Y);
    uint8_t* To = Unpacked.ScanLine(Y);
    for (int32_t X = 0; X < Packed.Width(); ++X) To[X] = GetPaletteIndex(From, X, Bits);
  }
  return Unpacked;
}

TPyImage ReadImage(const std::string& Path) {
  TPyImage Image;
  Image.Path = Path;
  py::gil_scoped_release Release;
  AccessFile(Path, true, [&] {
    Image.Bitmap = LoadScan(Path);
    const TPixelFormat Format = Image.Bitmap.PixelFormat();
    if (Format == TPixelFormat::pf1bit || Format == TPixelFormat::pf4bit)
      Image.Unpacked = UnpackIndices(Image.Bitmap);
  });
  return Image;
}

// A bitmap of Codes (C-contiguous, 2-D), 8 bits with a gray palette so that binarising reads
// the values as luminances.
TPyImage ImageFromArray(const py::array_t<uint8_t, py::array::c_style>& Codes) {
  if (Codes.ndim() != 2) throw py::value_error("expected a 2-D array");
  if (Codes.shape(0) > INT32_MAX || Codes.shape(1) > INT32_MAX)
    throw py::value_error("the array is too large for an image");
  const auto Height = static_cast<int32_t>(Codes.shape(0));
  const auto Width = static_cast<int32_t>(Codes.shape(1));
  TPyImage Image;
  Image.Bitmap = TBitmap(Width, Height, TPixelFormat::pf8bit);
  TPalette Gray(kMaxPaletteSize);
  for (size_t I = 0; I < Gray.size(); ++I) {
    const auto V = static_cast<uint8_t>(I);
    Gray[I] = {V, V, V};
  }
  Image.Bitmap.SetPalette(std::move(Gray));
  const uint8_t* From = Codes.data();
  py::gil_scoped_release Release;
  for (int32_t Y = 0; Y < Height; ++Y)
    std::memcpy(Image.Bitmap.ScanLine(Y), From + static_cast<size_t>(Y) * Width, Width);
  return Image;
}

// The array of Self's pixels, sharing the bitmap's memory (see __init__.py's Image).
py::array ImageArray(const py::object& Self) {
  TPyImage& Image = Self.cast<TPyImage&>();
  const TBitmap& Shown = Image.Unpacked.Empty() ? Image.Bitmap : Image.Unpacked;
  const auto H = static_cast<py::ssize_t>(Shown.Height());
  const auto W = static_cast<py::ssize_t>(Shown.Width());
  const auto Stride = static_cast<py::ssize_t>(Shown.Stride());
  auto* Pixels = const_cast<uint8_t*>(Shown.ScanLine(0));
  switch (Shown.PixelFormat()) {
    case TPixelFormat::pf8bit: {
      py::array Array(py::dtype::of<uint8_t>(), {H, W}, {Stride, py::ssize_t{1}}, Pixels, Self);
      if (!Image.Unpacked.Empty()) Array.attr("setflags")(py::arg("write") = false);
      return Array;
    }
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit:
      return py::array(py::dtype("<u2"), {H, W}, {Stride, py::ssize_t{2}}, Pixels, Self);
    default: {
      // B, G, R(, X) in memory: start at R and step back for G and B.
      const py::ssize_t Step = BitsPerPixel(Shown.PixelFormat()) / 8;
      return py::array(py::dtype::of<uint8_t>(), {H, W, py::ssize_t{3}},
                       {Stride, Step, py::ssize_t{-1}}, Pixels + 2, Self);
    }
  }
}

py::array PaletteArray(const TPyImage& Image) {
  const TPalette& Palette = Image.Bitmap.Palette();
  py::array_t<uint8_t> Array({static_cast<py::ssize_t>(Palette.size()), py::ssize_t{3}});
  auto Rgb = Array.mutable_unchecked<2>();
  for (size_t I = 0; I < Palette.size(); ++I) {
    const auto Row = static_cast<py::ssize_t>(I);
    Rgb(Row, 0) = Palette[I].R;
    Rgb(Row, 1) = Palette[I].G;
    Rgb(Row, 2) = Palette[I].B;
  }
  return Array;
}

// The point types by the names the module gives them: the desktop's Point Type menu (Crossing,
// Any Intersections), findcp's --any.
constexpr std::pair<const char*, TPointType> kPointTypeNames[] = {
    {"crossing", TPointType::Crossing},
    {"any", TPointType::AnyIntersection},
};

const char* PointTypeName(TPointType Type) {
  for (const auto& [Name, Named] : kPointTypeNames)
    if (Named == Type) return Name;
  return "";
}

// The options of the processing, as Python names them; ValueError for an unknown point type or
// a number of threads out of the front ends' range.
TProcessOptions MakeOptions(bool Interpixel, bool Pruning, const std::string& PointType,
                            bool Subpixel, int32_t Threads) {
  const auto* Named = std::find_if(std::begin(kPointTypeNames), std::end(kPointTypeNames),
                                   [&](const auto& Entry) { return Entry.first == PointType; });
  if (Named == std::end(kPointTypeNames))
    throw py::value_error("point_type=" + PointType + ": expected 'crossing' or 'any'");
  if (!ThreadsInRange(Threads))
    throw py::value_error("threads=" + std::to_string(Threads) + ": expected " +
                          ThreadsRangeText());
  return {.Interpixel = Interpixel,
          .Pruning = Pruning,
          .PointType = Named->second,
          .Subpixel = Subpixel,
          .Threads = Threads};
}

std::string OptionsRepr(const TProcessOptions& O) {
  const auto Flag = [](bool Value) { return Value ? "True" : "False"; };
  return std::string("Options(interpixel=") + Flag(O.Interpixel) + ", pruning=" + Flag(O.Pruning) +
         ", point_type='" + PointTypeName(O.PointType) + "', subpixel=" + Flag(O.Subpixel) +
         ", threads=" + std::to_string(O.Threads) + ")";
}

std::optional<TBinarizeMethod> Method(const std::optional<std::string>& Binarize) {
  if (!Binarize) return std::nullopt;
  const std::optional<TBinarizeMethod> M = BinarizeMethodFromName(*Binarize);
  if (!M) throw py::value_error("binarize=" + *Binarize + ": expected 'otsu' or 'sauvola'");
  return M;
}

// Image's bitmap, or its binary raster when Binarize is set (made in Storage). Call without the
// GIL.
const TBitmap& SourceOf(const TPyImage& Image, std::optional<TBinarizeMethod> Binarize,
                        TBitmap& Storage) {
  if (!Binarize) return Image.Bitmap;
  Storage = BinaryRaster(Image.Bitmap, *Binarize);
  return Storage;
}

py::object Find(const TPyImage& Image, int32_t X, int32_t Y, const TProcessOptions& Options,
                const std::optional<std::string>& Binarize) {
  const std::optional<TBinarizeMethod> M = Method(Binarize);
  CheckPointInImage(Image.Bitmap, {X, Y});
  TFindResult Result;
  {
    py::gil_scoped_release Release;
    TBitmap Storage;
    Result = FindControlPointAt(SourceOf(Image, M, Storage), {X, Y}, Options, {});
  }
  if (!Result.Point) return py::none();
  py::object Refined = py::none();
  if (Result.Refined) Refined = py::make_tuple(Result.Refined->Point.X, Result.Refined->Point.Y);
  return py::make_tuple(Result.Point->X, Result.Point->Y, Refined);
}

py::array_t<double> Junctions(const TPyImage& Image, const TProcessOptions& Options,
                              const std::optional<std::string>& Binarize) {
  const std::optional<TBinarizeMethod> M = Method(Binarize);
  std::optional<TImageJunctions> Run;
  {
    py::gil_scoped_release Release;
    TBitmap Storage;
    Run = FindJunctionsInImage(SourceOf(Image, M, Storage), Options);
  }
  py::array_t<double> Points({static_cast<py::ssize_t>(Run->Points.size()), py::ssize_t{2}});
  auto XY = Points.mutable_unchecked<2>();
  for (size_t I = 0; I < Run->Points.size(); ++I) {
    const TPointF P = Run->Points[I].Position();
    XY(static_cast<py::ssize_t>(I), 0) = P.X;
    XY(static_cast<py::ssize_t>(I), 1) = P.Y;
  }
  return Points;
}

TTransformType TransformOf(const std::string& Key) {
  const std::optional<TTransformType> Type = TransformByKey(Key);
  if (!Type) throw py::value_error("transform=" + Key + ": expected " + TransformKeyList());
  return *Type;
}

TControlPointTable TableOf(const std::vector<TPyPoint>& Points, const std::string& Crs,
                           const std::string& Transform) {
  TControlPointTable Table;
  for (const auto& [Number, Pixel, Map, Enabled] : Points) {
    std::optional<TMapPoint> MapPoint;
    if (Map) MapPoint = TMapPoint{Map->first, Map->second};
    Table.Add(TTablePoint{Number, {Pixel.first, Pixel.second}, MapPoint, Enabled});
  }
  Table.SetCrs(Crs);
  Table.SetTransform(TransformOf(Transform));
  return Table;
}

std::vector<TPyPoint> PointsOf(const TControlPointTable& Table) {
  std::vector<TPyPoint> Points;
  for (const TTablePoint& P : Table.Points()) {
    std::optional<TXY> Map;
    if (P.Map) Map = TXY{P.Map->X, P.Map->Y};
    Points.emplace_back(P.Number, TXY{P.Pixel.X, P.Pixel.Y}, Map, P.Enabled);
  }
  return Points;
}

std::tuple<std::vector<TPyPoint>, std::string, std::string> ReadPoints(const std::string& Path) {
  TControlPointTable Table;
  {
    py::gil_scoped_release Release;
    AccessFile(Path, true, [&] { Table = ReadControlPoints(Path); });
  }
  return {PointsOf(Table), Table.Crs(), TransformInfo(Table.Transform()).Key};
}

// Runs Write without the GIL; its errors name Path.
template <class TWrite>
void WriteWithoutGil(const std::string& Path, const TWrite& Write) {
  py::gil_scoped_release Release;
  AccessFile(Path, false, Write);
}

// The description of the image a .vrt refers to, for the core's writers, after ValueError for a
// file name that is no control-point format or a .vrt without the image read from its file.
TVrtImageSource VrtImageOf(const std::string& Path, const TPyImage* Image) {
  TPointsFileFormat Format;
  try {
    Format = RequirePointsFileFormat(Path);
  } catch (const EControlPointFileError& E) {
    throw py::value_error(E.what());
  }
  if (Format == TPointsFileFormat::pfVrt && (!Image || Image->Path.empty()))
    throw py::value_error(Path + ": a .vrt refers to its image: pass the image read from its file");
  return [Image] { return DescribeVrtImage(Image->Path, Image->Bitmap); };
}

void WritePixelArray(const std::string& Path, const py::array_t<double, py::array::c_style>& XY,
                     const TPyImage* Image) {
  if (XY.ndim() != 2 || XY.shape(1) != 2)
    throw py::value_error("expected an array of shape (N, 2)");
  const TVrtImageSource VrtImage = VrtImageOf(Path, Image);
  std::vector<TPointF> Points(static_cast<size_t>(XY.shape(0)));
  for (size_t I = 0; I < Points.size(); ++I)
    Points[I] = {XY.at(static_cast<py::ssize_t>(I), 0), XY.at(static_cast<py::ssize_t>(I), 1)};
  WriteWithoutGil(Path, [&] { WritePixelPoints(Path, Points, VrtImage); });
}

void WriteTable(const std::string& Path, const std::vector<TPyPoint>& Points,
                const std::string& Crs, const std::string& Transform, const TPyImage* Image) {
  const TVrtImageSource VrtImage = VrtImageOf(Path, Image);
  const TControlPointTable Table = TableOf(Points, Crs, Transform);
  WriteWithoutGil(Path, [&] { WriteControlPoints(Path, Table, VrtImage); });
}

// A table row's snapping as the package's SnapResult holds it: snapped, from, to, shift.
using TPySnap = std::tuple<bool, TXY, TXY, double>;

// The points snapped and one TPySnap per point.
std::pair<std::vector<TPyPoint>, std::vector<TPySnap>> Snap(
    const TPyImage& Image, const std::vector<TPyPoint>& Points, const std::string& Crs,
    const std::string& Transform, const TProcessOptions& Options,
    const std::optional<std::string>& Binarize) {
  const std::optional<TBinarizeMethod> M = Method(Binarize);
  TControlPointTable Table = TableOf(Points, Crs, Transform);
  std::optional<std::vector<TSnapResult>> Results;
  {
    py::gil_scoped_release Release;
    TBitmap Storage;
    Results = SnapControlPoints(SourceOf(Image, M, Storage), Table, Options);
  }
  std::vector<TPySnap> Snapped;
  for (const TSnapResult& R : *Results)
    Snapped.emplace_back(R.Snapped, TXY{R.From.X, R.From.Y}, TXY{R.To.X, R.To.Y}, R.Shift);
  return {PointsOf(Table), Snapped};
}

// (transform name, formula, [(parameter, value)], residuals per point as (dX, dY, length) or
// None, RMS, points used) of a fit that found a transform.
py::tuple FitTuple(const TFitResult& Result) {
  std::vector<std::pair<std::string, double>> Parameters;
  for (const TTransformParameter& P : Result.Transform->Parameters())
    Parameters.emplace_back(P.Name, P.Value);
  std::vector<std::optional<std::tuple<double, double, double>>> Residuals;
  for (const std::optional<TResidual>& R : Result.Residuals) {
    if (R)
      Residuals.emplace_back(std::tuple{R->Dx, R->Dy, R->Length});
    else
      Residuals.emplace_back();
  }
  return py::make_tuple(TransformInfo(Result.Transform->Type()).Name, Result.Transform->Formula(),
                        Parameters, Residuals, Result.Rms, Result.PointsUsed);
}

// FitTuple of the table's transform; ValueError "no fit: ..." when the points do not determine
// one.
py::tuple Fit(const std::vector<TPyPoint>& Points, const std::string& Transform) {
  const TFitResult Result = FitTransform(TableOf(Points, "", Transform));
  if (!Result.Transform) throw py::value_error("no fit: " + Result.NoFitReason);
  return FitTuple(Result);
}

// A crossing the user labelled: pick, map coordinates, and the label as written for messages.
using TPyLabel = std::tuple<TXY, TXY, std::string>;

// (points, CRS, transform key, FitTuple or None, the reason when None, disabled) of the grid
// labelling; the labeller's refusal of the labels is its EGridLabelError, a ValueError.
py::tuple Grid(const TPyImage& Image, const std::vector<TPyLabel>& Labels, double StepX,
               double StepY, const std::string& Crs, const std::optional<std::string>& Transform,
               const TProcessOptions& Options, const std::optional<std::string>& Binarize) {
  const std::optional<TBinarizeMethod> M = Method(Binarize);
  TGridInput Input;
  for (const auto& [Pick, Map, Text] : Labels)
    Input.Labels.push_back({{Pick.first, Pick.second}, {Map.first, Map.second}, Text});
  Input.StepX = StepX;
  Input.StepY = StepY;
  Input.Crs = Crs;
  if (Transform) Input.Transform = TransformOf(*Transform);
  std::optional<TGridLabelling> Result;
  {
    py::gil_scoped_release Release;
    TBitmap Storage;
    // As findcp grid: a scan binarised here is labelled with its gray beside the raster.
    const TBitmap& Source = SourceOf(Image, M, Storage);
    Result = M ? LabelGridCrossings(Source, Image.Bitmap, Input, Options)
               : LabelGridCrossings(Source, Input, Options);
  }
  const TControlPointTable& Table = Result->Table;
  py::object Fitted = py::none();
  if (Result->Fit.Transform) Fitted = FitTuple(Result->Fit);
  return py::make_tuple(PointsOf(Table), Table.Crs(), TransformInfo(Table.Transform()).Key, Fitted,
                        Result->Fit.NoFitReason, Result->Disabled);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The core calls of Find Control Point; use the findcontrolpoint package.";
  py::register_local_exception_translator(&TranslateCoreError);

  py::class_<TPyImage>(m, "Image")
      .def_property_readonly("array", &ImageArray)
      .def_property_readonly("palette", &PaletteArray)
      .def_property_readonly("bits",
                             [](const TPyImage& I) { return BitsPerPixel(I.Bitmap.PixelFormat()); })
      .def_property_readonly("width", [](const TPyImage& I) { return I.Bitmap.Width(); })
      .def_property_readonly("height", [](const TPyImage& I) { return I.Bitmap.Height(); })
      .def_property_readonly("path", [](const TPyImage& I) { return I.Path; })
      .def("__repr__", [](const TPyImage& I) {
        return "<findcontrolpoint.Image " + std::to_string(I.Bitmap.Width()) + " by " +
               std::to_string(I.Bitmap.Height()) + ", " +
               std::to_string(BitsPerPixel(I.Bitmap.PixelFormat())) + " bits>";
      });

  py::class_<TProcessOptions>(m, "Options")
      .def(py::init(&MakeOptions), py::kw_only(), py::arg("interpixel") = false,
           py::arg("pruning") = false, py::arg("point_type") = "crossing",
           py::arg("subpixel") = false, py::arg("threads") = 0)
      .def_readonly("interpixel", &TProcessOptions::Interpixel)
      .def_readonly("pruning", &TProcessOptions::Pruning)
      .def_property_readonly("point_type",
                             [](const TProcessOptions& O) { return PointTypeName(O.PointType); })
      .def_readonly("subpixel", &TProcessOptions::Subpixel)
      .def_readonly("threads", &TProcessOptions::Threads)
      .def("__repr__", &OptionsRepr);

  py::tuple Keys(std::size(kTransformInfos));
  for (size_t I = 0; I < std::size(kTransformInfos); ++I) Keys[I] = kTransformInfos[I].Key;
  m.attr("TRANSFORMS") = Keys;
  m.attr("MAX_THREADS") = kMaxThreads;
  m.def(
      "parse_label",
      [](const std::string& Text) {
        const TGridLabel Label = ParseGridLabel(Text);
        return std::make_pair(TXY{Label.Pick.X, Label.Pick.Y}, TXY{Label.Map.X, Label.Map.Y});
      },
      py::arg("text"));

  m.def("read", &ReadImage, py::arg("path"));
  m.def("image_from_array", &ImageFromArray, py::arg("codes"));
  m.def("find", &Find, py::arg("image"), py::arg("x"), py::arg("y"), py::arg("options"),
        py::arg("binarize"));
  m.def("junctions", &Junctions, py::arg("image"), py::arg("options"), py::arg("binarize"));
  m.def("snap", &Snap, py::arg("image"), py::arg("points"), py::arg("crs"), py::arg("transform"),
        py::arg("options"), py::arg("binarize"));
  m.def("read_points", &ReadPoints, py::arg("path"));
  m.def("write_pixel_points", &WritePixelArray, py::arg("path"), py::arg("xy"),
        py::arg("image").none(true));
  m.def("write_table", &WriteTable, py::arg("path"), py::arg("points"), py::arg("crs"),
        py::arg("transform"), py::arg("image").none(true));
  m.def("fit", &Fit, py::arg("points"), py::arg("transform"));
  m.def("grid", &Grid, py::arg("image"), py::arg("labels"), py::arg("step_x"), py::arg("step_y"),
        py::arg("crs"), py::arg("transform"), py::arg("options"), py::arg("binarize"));
}
