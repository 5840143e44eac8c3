#include "Binarize.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr TRGBColor kWhite{255, 255, 255};
constexpr TRGBColor kBlack{0, 0, 0};

// Luminance 0..255 from the BT.601 weights, in integers (weights in thousandths, rounded).
uint8_t Luminance(TRGBColor C) {
  return static_cast<uint8_t>((299 * C.R + 587 * C.G + 114 * C.B + 500) / 1000);
}

using THistogram = std::array<uint64_t, 256>;

// Otsu's threshold: the T that maximises the between-class variance of the two classes
// "luminance < T" and "luminance >= T"; the smallest such T on a tie. Returns 0 (no pixel below
// it) when the histogram has a single luminance.
int OtsuThreshold(const THistogram& Histogram) {
  uint64_t Total = 0;
  double TotalSum = 0;
  for (int L = 0; L < 256; ++L) {
    Total += Histogram[L];
    TotalSum += static_cast<double>(Histogram[L]) * L;
  }
  int Threshold = 0;
  double BestVariance = 0;
  uint64_t Below = 0;
  double BelowSum = 0;
  for (int T = 1; T < 256; ++T) {
    Below += Histogram[T - 1];
    BelowSum += static_cast<double>(Histogram[T - 1]) * (T - 1);
    const uint64_t Above = Total - Below;
    if (Below == 0 || Above == 0) continue;
    const double MeanBelow = BelowSum / static_cast<double>(Below);
    const double MeanAbove = (TotalSum - BelowSum) / static_cast<double>(Above);
    const double Variance = static_cast<double>(Below) * static_cast<double>(Above) *
                            (MeanBelow - MeanAbove) * (MeanBelow - MeanAbove);
    if (Variance > BestVariance) {
      BestVariance = Variance;
      Threshold = T;
    }
  }
  return Threshold;
}

using TIndexTable = std::array<uint8_t, 256>;

// The luminance of each palette index; an index past the palette reads as black.
TIndexTable PaletteLuminances(const TBitmap& Source) {
  TIndexTable Table{};
  const TPalette& Palette = Source.Palette();
  for (size_t I = 0; I < Palette.size() && I < Table.size(); ++I) Table[I] = Luminance(Palette[I]);
  return Table;
}

// How many pixels of a palette image hold each index. Rows of fewer than 8 bits per pixel are
// counted a byte at a time, then each byte value's count is spread over the indices it packs.
THistogram IndexHistogram(const TBitmap& Source) {
  const int Bits = BitsPerPixel(Source.PixelFormat());
  const int PerByte = 8 / Bits;
  const int32_t FullBytes = Source.Width() / PerByte;
  THistogram Bytes{};
  THistogram Indices{};
  for (int32_t Y = 0; Y < Source.Height(); ++Y) {
    const uint8_t* Row = Source.ScanLine(Y);
    for (int32_t B = 0; B < FullBytes; ++B) ++Bytes[Row[B]];
    for (int32_t X = FullBytes * PerByte; X < Source.Width(); ++X)
      ++Indices[GetPaletteIndex(Row, X, Bits)];
  }
  for (int Value = 0; Value < 256; ++Value) {
    const auto Byte = static_cast<uint8_t>(Value);
    for (int K = 0; K < PerByte; ++K) Indices[GetPaletteIndex(&Byte, K, Bits)] += Bytes[Value];
  }
  return Indices;
}

// An 8-bit raster of Table[index] for every pixel of a palette image, with the white/black
// palette of the result. Rows of fewer than 8 bits per pixel are unpacked a byte at a time.
TBitmap MapIndices(const TBitmap& Source, const TIndexTable& Table) {
  TBitmap Raster(Source.Width(), Source.Height(), TPixelFormat::pf8bit);
  Raster.SetPalette({kWhite, kBlack});
  const int Bits = BitsPerPixel(Source.PixelFormat());
  const int PerByte = 8 / Bits;
  const int32_t FullBytes = Source.Width() / PerByte;
  std::array<std::array<uint8_t, 8>, 256> ByByte{};
  for (int Value = 0; Value < 256; ++Value) {
    const auto Byte = static_cast<uint8_t>(Value);
    for (int K = 0; K < PerByte; ++K) ByByte[Value][K] = Table[GetPaletteIndex(&Byte, K, Bits)];
  }
  for (int32_t Y = 0; Y < Source.Height(); ++Y) {
    const uint8_t* In = Source.ScanLine(Y);
    uint8_t* Out = Raster.ScanLine(Y);
    for (int32_t B = 0; B < FullBytes; ++B)
      std::copy_n(ByByte[In[B]].begin(), PerByte, Out + static_cast<size_t>(B) * PerByte);
    for (int32_t X = FullBytes * PerByte; X < Source.Width(); ++X)
      Out[X] = Table[GetPaletteIndex(In, X, Bits)];
  }
  return Raster;
}

}  // namespace

TBitmap LuminanceRaster(const TBitmap& Source) {
  if (HasPalette(Source.PixelFormat())) return MapIndices(Source, PaletteLuminances(Source));
  TBitmap Raster(Source.Width(), Source.Height(), TPixelFormat::pf8bit);
  Raster.SetPalette({kWhite, kBlack});
  for (int32_t Y = 0; Y < Source.Height(); ++Y) {
    uint8_t* Out = Raster.ScanLine(Y);
    for (int32_t X = 0; X < Source.Width(); ++X) Out[X] = Luminance(Source.PixelColor(X, Y));
  }
  return Raster;
}

namespace {

void ThresholdOtsu(TBitmap& Raster) {
  THistogram Histogram{};
  for (int32_t Y = 0; Y < Raster.Height(); ++Y) {
    const uint8_t* Row = Raster.ScanLine(Y);
    for (int32_t X = 0; X < Raster.Width(); ++X) ++Histogram[Row[X]];
  }
  const int Threshold = OtsuThreshold(Histogram);
  for (int32_t Y = 0; Y < Raster.Height(); ++Y) {
    uint8_t* Row = Raster.ScanLine(Y);
    for (int32_t X = 0; X < Raster.Width(); ++X)
      Row[X] = Row[X] < Threshold ? pxObject : pxBackground;
  }
}

// Otsu's threshold on a palette image without its raster of luminances: the histogram of its
// indices gives the histogram of luminances, and each index maps straight to its code.
TBitmap OtsuCodesOfPaletteImage(const TBitmap& Source) {
  const TIndexTable Luminances = PaletteLuminances(Source);
  const THistogram Indices = IndexHistogram(Source);
  THistogram Histogram{};
  for (size_t I = 0; I < Indices.size(); ++I) Histogram[Luminances[I]] += Indices[I];
  const int Threshold = OtsuThreshold(Histogram);
  TIndexTable Codes{};
  for (size_t I = 0; I < Codes.size(); ++I)
    Codes[I] = Luminances[I] < Threshold ? pxObject : pxBackground;
  return MapIndices(Source, Codes);
}

// Sauvola's threshold with running sums: per column, the sum and the sum of squares of the
// luminances in the window's rows; their prefix sums along the row then give any window's
// totals in constant time (an integral image of one band of rows). The rows that leave the
// window are kept in a ring, since the raster's own rows are overwritten with codes.
void ThresholdSauvola(TBitmap& Raster) {
  const int32_t Width = Raster.Width();
  const int32_t Height = Raster.Height();
  const int32_t Half = kSauvolaWindow / 2;
  std::vector<uint64_t> ColumnSum(static_cast<size_t>(Width));
  std::vector<uint64_t> ColumnSquares(static_cast<size_t>(Width));
  std::vector<uint64_t> PrefixSum(static_cast<size_t>(Width) + 1);
  std::vector<uint64_t> PrefixSquares(static_cast<size_t>(Width) + 1);
  const int32_t RingRows = Half + 1;
  std::vector<uint8_t> Ring(static_cast<size_t>(RingRows) * static_cast<size_t>(Width));
  const auto AddRow = [&](const uint8_t* Row, int Sign) {
    for (int32_t X = 0; X < Width; ++X) {
      const uint64_t V = Row[X];
      ColumnSum[X] += Sign > 0 ? V : -V;
      ColumnSquares[X] += Sign > 0 ? V * V : -(V * V);
    }
  };
  for (int32_t Y = 0; Y < std::min(Half, Height); ++Y) AddRow(Raster.ScanLine(Y), 1);
  for (int32_t Y = 0; Y < Height; ++Y) {
    if (Y + Half < Height) AddRow(Raster.ScanLine(Y + Half), 1);
    if (Y - Half - 1 >= 0)
      AddRow(Ring.data() + static_cast<size_t>((Y - Half - 1) % RingRows) * Width, -1);
    for (int32_t X = 0; X < Width; ++X) {
      PrefixSum[X + 1] = PrefixSum[X] + ColumnSum[X];
      PrefixSquares[X + 1] = PrefixSquares[X] + ColumnSquares[X];
    }
    const int32_t Rows = std::min(Height - 1, Y + Half) - std::max(0, Y - Half) + 1;
    uint8_t* Row = Raster.ScanLine(Y);
    std::copy(Row, Row + Width, Ring.data() + static_cast<size_t>(Y % RingRows) * Width);
    for (int32_t X = 0; X < Width; ++X) {
      const int32_t Left = std::max(0, X - Half);
      const int32_t Right = std::min(Width - 1, X + Half);
      const double Count = static_cast<double>(Rows) * (Right - Left + 1);
      const double Mean = static_cast<double>(PrefixSum[Right + 1] - PrefixSum[Left]) / Count;
      const double MeanSquare =
          static_cast<double>(PrefixSquares[Right + 1] - PrefixSquares[Left]) / Count;
      const double Deviation = std::sqrt(std::max(0.0, MeanSquare - Mean * Mean));
      const double Threshold = Mean * (1 + kSauvolaK * (Deviation / kSauvolaRange - 1));
      Row[X] = Row[X] < Threshold ? pxObject : pxBackground;
    }
  }
}

}  // namespace

TBitmap BinaryRaster(const TBitmap& Scan, TBinarizeMethod Method) {
  if (Method == TBinarizeMethod::Otsu && HasPalette(Scan.PixelFormat()))
    return OtsuCodesOfPaletteImage(Scan);
  TBitmap Raster = LuminanceRaster(Scan);
  if (Method == TBinarizeMethod::Otsu)
    ThresholdOtsu(Raster);
  else
    ThresholdSauvola(Raster);
  return Raster;
}

void BinarizeBitmap(TBitmap& Bitmap, TBinarizeMethod Method) {
  Bitmap = BinaryRaster(Bitmap, Method);
}

std::optional<TBinarizeMethod> BinarizeMethodFromName(const std::string& Name) {
  if (Name == "otsu") return TBinarizeMethod::Otsu;
  if (Name == "sauvola") return TBinarizeMethod::Sauvola;
  return std::nullopt;
}
