#include "TopoSheetGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "KavroGraph.h"
#include "SheetDrawing.h"

namespace {

struct TColour {
  double R, G, B;
};

// The inks: each feature's colour and how much of what lies under it shows through none of it
// (1: opaque).
enum TTopoInk : uint8_t {
  kHillShadow,
  kWood,
  kLake,
  kField,
  kContour,
  kRiver,
  kMainRoad,
  kTrack,
  kSymbol,
  kGridBlue,
  kGridBlack,
  kGridGrey,
  kNeatline,
};

struct TInkRow {
  TColour Colour;
  double Opacity;
};

// clang-format off
constexpr TInkRow kInks[] = {
  {{120, 105,  85}, 0.30},  // hillshade, at its darkest
  {{170, 215, 150}, 0.55},  // woods
  {{175, 215, 240}, 0.85},  // lakes
  {{245, 230, 170}, 0.45},  // fields
  {{165,  95,  45}, 0.90},  // contours
  {{ 40, 120, 210}, 0.95},  // rivers
  {{215,  45,  35}, 0.95},  // main roads
  {{ 35,  30,  30}, 0.90},  // tracks
  {{ 25,  25,  25}, 1.00},  // names and symbols
  {{ 30,  75, 185}, 1.00},  // grid, blue
  {{ 20,  20,  20}, 1.00},  // grid, black
  {{115, 115, 115}, 1.00},  // grid, grey
  {{ 15,  15,  15}, 1.00},  // neatline
};
// clang-format on

constexpr TColour kPaper{247, 243, 232};
constexpr double kScanNoise = 7;  // each channel, uniform, either way

// The sheet being drawn: a colour per pixel, row by row.
struct TCanvas {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<TColour> Pixels;

  TColour& At(int32_t X, int32_t Y) { return Pixels[static_cast<size_t>(Y) * Width + X]; }
  // Lays Ink over pixel (X, Y) where Share (0 to 1) of it is covered.
  void Lay(int32_t X, int32_t Y, const TInkRow& Ink, double Share) {
    const double A = std::clamp(Share, 0.0, 1.0) * Ink.Opacity;
    TColour& C = At(X, Y);
    C = {C.R + (Ink.Colour.R - C.R) * A, C.G + (Ink.Colour.G - C.G) * A,
         C.B + (Ink.Colour.B - C.B) * A};
  }
};

// A smooth random field over the image: a sum of a few waves some Scale pixels long, -1 to 1.
class TSmoothField {
 public:
  TSmoothField(TSheetRandom& Random, double Scale) {
    for (TWave& W : FWaves) {
      const double Angle = Random.Uniform(0, 2 * std::numbers::pi);
      const double Length = Scale * Random.Uniform(0.6, 1.4);
      W = {std::cos(Angle) * 2 * std::numbers::pi / Length,
           std::sin(Angle) * 2 * std::numbers::pi / Length,
           Random.Uniform(0, 2 * std::numbers::pi)};
    }
  }
  double At(double X, double Y) const {
    double Sum = 0;
    for (const TWave& W : FWaves) Sum += std::sin(W.Kx * X + W.Ky * Y + W.Phase);
    return Sum / std::size(FWaves);
  }

 private:
  struct TWave {
    double Kx, Ky, Phase;
  };
  TWave FWaves[4];
};

// Off-white paper, a little uneven over a few hundred pixels.
void DrawPaper(TCanvas& Canvas, TSheetRandom& Random) {
  const TSmoothField Field(Random, 0.7 * std::max(Canvas.Width, Canvas.Height));
  for (int32_t Y = 0; Y < Canvas.Height; ++Y)
    for (int32_t X = 0; X < Canvas.Width; ++X) {
      const double Shift = 6 * Field.At(X, Y);
      Canvas.At(X, Y) = {kPaper.R + Shift, kPaper.G + Shift, kPaper.B + 1.3 * Shift};
    }
}

// Relief shading of a height field of hills, lit from the north-west: slopes facing away from
// the light darkened towards the hillshade ink.
void DrawHillshade(TCanvas& Canvas, TSheetRandom& Random) {
  const TSmoothField Small(Random, 260);
  const TSmoothField Large(Random, 700);
  auto Height = [&](double X, double Y) { return 60 * Large.At(X, Y) + 25 * Small.At(X, Y); };
  const double Lx = -1 / std::sqrt(3.0);  // towards the light: up, left, above
  const double Ly = -1 / std::sqrt(3.0);
  const double Lz = 1 / std::sqrt(3.0);
  for (int32_t Y = 0; Y < Canvas.Height; ++Y)
    for (int32_t X = 0; X < Canvas.Width; ++X) {
      const double Dx = (Height(X + 1, Y) - Height(X - 1, Y)) / 2;
      const double Dy = (Height(X, Y + 1) - Height(X, Y - 1)) / 2;
      const double Light = (-Dx * Lx - Dy * Ly + Lz) / std::sqrt(Dx * Dx + Dy * Dy + 1);
      Canvas.Lay(X, Y, kInks[kHillShadow], 2 * (Lz - Light) + 0.25);
    }
}

// Woods, fields and lakes: where smooth fields pass a threshold, with edges a pixel or two soft.
void DrawAreas(TCanvas& Canvas, TSheetRandom& Random) {
  struct TArea {
    TTopoInk Ink;
    double Scale;      // pixels across the pattern
    double Threshold;  // the field's value at the edge: the higher, the smaller the areas
  };
  constexpr TArea kAreas[] = {{kField, 500, 0.35}, {kWood, 350, 0.2}, {kLake, 300, 0.65}};
  for (const TArea& Area : kAreas) {
    const TSmoothField Field(Random, Area.Scale);
    // About 1.5 pixels of soft edge: the field's slope is some 2 pi / Scale per pixel.
    const double Softness = 1.5 * 2 * std::numbers::pi / Area.Scale / 2;
    for (int32_t Y = 0; Y < Canvas.Height; ++Y)
      for (int32_t X = 0; X < Canvas.Width; ++X)
        Canvas.Lay(X, Y, kInks[Area.Ink], 0.5 + (Field.At(X, Y) - Area.Threshold) / Softness);
  }
}

// A new layer of strokes, covered sample points counted, the size of Canvas.
TDrawing NewLayer(const TCanvas& Canvas) {
  return {TBitmap(Canvas.Width, Canvas.Height, TPixelFormat::pf8bit),
          std::vector<uint64_t>(static_cast<size_t>(Canvas.Width) * Canvas.Height)};
}

// Lays Ink over the canvas as much as the strokes of Layer cover each pixel.
void LayStrokes(TCanvas& Canvas, const TDrawing& Layer, const TInkRow& Ink) {
  const std::vector<double> Cover = InkOf(Layer);
  for (int32_t Y = 0; Y < Canvas.Height; ++Y)
    for (int32_t X = 0; X < Canvas.Width; ++X)
      if (const double Share = Cover[static_cast<size_t>(Y) * Canvas.Width + X]; Share > 0)
        Canvas.Lay(X, Y, Ink, Share);
}

// A line feature: Count paths of Width, each 2 to Span steps long, running Slope (at most) off
// the grid's rows or, Across, off its columns, meandering by up to Meander pixels.
struct TLineKind {
  TTopoInk Ink;
  int32_t Count;
  double Width;
  double Span;
  double Slope;
  double Meander;
};

// clang-format off
constexpr TLineKind kLineKinds[] = {
  {kContour, 30, 1.0, 5, 0.20, 14},
  {kContour,  6, 1.8, 6, 0.20, 14},  // index contours
  {kRiver,    2, 2.0, 8, 0.15, 25},
  {kMainRoad, 1, 3.0, 9, 0.50,  4},
  {kTrack,    2, 1.5, 4, 0.60,  8},
};
// clang-format on

// The paths of Kind, each at the first of a few random placements inside the neatline that keeps
// Clearance from every crossing.
void DrawLines(TDrawing& Layer, const TSheetLayout& Layout, const TSheetShape& Grid,
               const TLineKind& Kind, double Clearance, TSheetRandom& Random) {
  auto Inside = [&](TPointF P) {
    return P.X > Layout.Left() && P.X < Layout.Right() && P.Y > Layout.Top() &&
           P.Y < Layout.Bottom();
  };
  for (int32_t K = 0; K < Kind.Count; ++K)
    for (int32_t Try = 0; Try < 300; ++Try) {
      const bool Across = Random.Uniform(0, 1) < 0.5;
      const double Along = Across ? Grid.StepY : Grid.StepX;
      const double Length = Random.Uniform(2, Kind.Span) * Along;
      const double Start = Random.Uniform(Across ? Layout.Top() : Layout.Left(),
                                          Across ? Layout.Bottom() : Layout.Right());
      const double Centre = Random.Uniform(Across ? Layout.Left() : Layout.Top(),
                                           Across ? Layout.Right() : Layout.Bottom());
      const double Slope = Random.Uniform(-Kind.Slope, Kind.Slope);
      const double Period = Random.Uniform(1, 3) * Along;
      const double Phase = Random.Uniform(0, 2 * std::numbers::pi);
      const double Meander = Random.Uniform(0.3, 1) * Kind.Meander;
      std::vector<TPointF> Path;
      for (double T = 0; T <= Length; T += kSampleSpacing / 2) {
        const double Off =
            Centre + Slope * T + Meander * std::sin(T * 2 * std::numbers::pi / Period + Phase);
        const TPointF P = Across ? TPointF{Off, Start + T} : TPointF{Start + T, Off};
        if (!Inside(P)) break;
        Path.push_back(P);
      }
      if (Path.size() < 10 || !KeepsClear(Path, Layout, Clearance)) continue;
      StrokeSheetPath(Layer, Layout, Path, Kind.Width);
      break;
    }
}

// Dots 3 to 5 pixels across (wells, spot heights, buildings) in about every other cell, clear of
// the crossings as the lines are.
void DrawDots(TDrawing& Layer, const TSheetLayout& Layout, const TSheetShape& Grid,
              double Clearance, TSheetRandom& Random) {
  for (int32_t J = 0; J + 1 < Layout.Rows(); ++J)
    for (int32_t I = 0; I + 1 < Layout.Columns(); ++I) {
      if (Random.Uniform(0, 1) < 0.5) continue;
      const TPointF P{Layout.U(I) + Random.Uniform(0, Grid.StepX),
                      Layout.V(J) - Random.Uniform(0, Grid.StepY)};
      const double Size = Random.Uniform(3, 5);
      if (!KeepsClear({P}, Layout, Clearance + Size / 2)) continue;
      const TPointF At = Layout.ToImage(P.X, P.Y);
      StrokeSegment(Layer, At, At, Size, 1);
    }
}

TSheetShape GridShape(const TTopoSheetShape& Shape) {
  return {.Width = Shape.Width,
          .Height = Shape.Height,
          .StepX = Shape.StepX,
          .StepY = Shape.StepY,
          .Turn = Shape.Turn,
          .Warp = Shape.Warp,
          .LineWidth = Shape.LineWidth,
          .AreaCoverage = true,
          .Seed = Shape.Seed};
}

// The scan of the canvas: blurred, with noise, 24 bits, compressed as Shape asks.
TBitmap Scan(const TCanvas& Canvas, const TTopoSheetShape& Shape, TSheetRandom& Random) {
  const int32_t W = Canvas.Width;
  const int32_t H = Canvas.Height;
  std::vector<double> Channels[3];
  for (std::vector<double>& C : Channels) C.resize(Canvas.Pixels.size());
  for (size_t K = 0; K < Canvas.Pixels.size(); ++K) {
    Channels[0][K] = Canvas.Pixels[K].B;
    Channels[1][K] = Canvas.Pixels[K].G;
    Channels[2][K] = Canvas.Pixels[K].R;
  }
  for (std::vector<double>& C : Channels) C = Blurred(C, W, H);
  TBitmap Image(W, H, TPixelFormat::pf24bit);
  for (int32_t Y = 0; Y < H; ++Y) {
    uint8_t* Row = Image.ScanLine(Y);
    for (int32_t X = 0; X < W; ++X)
      for (size_t C = 0; C < 3; ++C) {
        const double Value =
            Channels[C][static_cast<size_t>(Y) * W + X] + Random.Uniform(-kScanNoise, kScanNoise);
        Row[3 * X + C] = static_cast<uint8_t>(std::clamp(std::lround(Value), 0L, 255L));
      }
  }
  if (Shape.JpegQuality > 0)
    DecodeJpeg(EncodeJpeg(Image, false, Shape.JpegQuality), Image, TJpegPixelFormat::jf24Bit,
               false);
  return Image;
}

TTopoInk GridInkRow(TGridInk Ink) {
  return Ink == TGridInk::Blue ? kGridBlue : Ink == TGridInk::Black ? kGridBlack : kGridGrey;
}

}  // namespace

TRGBColor GridInkColour(TGridInk Ink) {
  const TColour& C = kInks[GridInkRow(Ink)].Colour;
  return {static_cast<uint8_t>(C.R), static_cast<uint8_t>(C.G), static_cast<uint8_t>(C.B)};
}

TSheet DrawTopoSheet(const TTopoSheetShape& Shape) {
  const TSheetShape Grid = GridShape(Shape);
  const TSheetLayout Layout(Grid);
  TSheetRandom Random(Shape.Seed);
  TCanvas Canvas{Shape.Width, Shape.Height,
                 std::vector<TColour>(static_cast<size_t>(Shape.Width) * Shape.Height)};
  DrawPaper(Canvas, Random);
  DrawHillshade(Canvas, Random);
  DrawAreas(Canvas, Random);
  const double Clearance = LineworkClearance(Grid);
  for (const TLineKind& Kind : kLineKinds) {
    TDrawing Layer = NewLayer(Canvas);
    DrawLines(Layer, Layout, Grid, Kind, Clearance, Random);
    LayStrokes(Canvas, Layer, kInks[Kind.Ink]);
  }
  TDrawing Symbols = NewLayer(Canvas);
  DrawText(Symbols, Layout, Grid, Random);
  DrawDots(Symbols, Layout, Grid, Clearance, Random);
  LayStrokes(Canvas, Symbols, kInks[kSymbol]);
  TDrawing GridLayer = NewLayer(Canvas);
  DrawGrid(GridLayer, Layout, Grid);
  LayStrokes(Canvas, GridLayer, kInks[GridInkRow(Shape.GridInk)]);
  TDrawing Neatline = NewLayer(Canvas);
  DrawNeatline(Neatline, Layout, Shape.LineWidth + 1);
  LayStrokes(Canvas, Neatline, kInks[kNeatline]);
  TSheet Sheet;
  for (int32_t J = 0; J < Layout.Rows(); ++J)
    for (int32_t I = 0; I < Layout.Columns(); ++I)
      Sheet.Crossings.push_back({I, J, Layout.ToImage(Layout.U(I), Layout.V(J)), false});
  Sheet.Image = Scan(Canvas, Shape, Random);
  return Sheet;
}
