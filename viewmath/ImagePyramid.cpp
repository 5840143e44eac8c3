#include "ImagePyramid.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <tuple>

namespace {

constexpr size_t kMaxRanks = 256;

// Luminance weights times 1000.
int32_t Luminance(const TRGBColor& C) {
  return 299 * C.R + 587 * C.G + 114 * C.B;
}

bool Darker(const TRGBColor& A, const TRGBColor& B) {
  const int32_t La = Luminance(A);
  const int32_t Lb = Luminance(B);
  if (La != Lb) return La < Lb;
  return std::tie(A.R, A.G, A.B) < std::tie(B.R, B.G, B.B);
}

size_t BytesPerRow(int32_t Width, int Bits) {
  return (static_cast<size_t>(Width) * static_cast<size_t>(Bits) + 7) / 8;
}

// Reads row Y of a level or of the image into one byte a pixel (ranks) or three (B, G, R).
using TRowReader = std::function<void(int32_t Y, uint8_t* Unpacked)>;

// The darkest (lowest) rank of each 2 by 2 block of rows A and B, Width pixels long; a last odd
// column reduces its two pixels alone.
void ReduceDarkestRow(const uint8_t* A, const uint8_t* B, int32_t Width, uint8_t* Out) {
  const int32_t Pairs = Width / 2;
  for (int32_t X = 0; X < Pairs; ++X) {
    const uint8_t Left = std::min(A[2 * X], B[2 * X]);
    const uint8_t Right = std::min(A[2 * X + 1], B[2 * X + 1]);
    Out[X] = std::min(Left, Right);
  }
  if (Width % 2 != 0) Out[Pairs] = std::min(A[Width - 1], B[Width - 1]);
}

// The rounded average of each block of Rows (1 or 2) rows of B, G, R pixels, Width long.
void ReduceAverageRow(const uint8_t* A, const uint8_t* B, int32_t Rows, int32_t Width,
                      uint8_t* Out) {
  const int32_t OutWidth = (Width + 1) / 2;
  int32_t X = 0;
  // Whole 2 by 2 blocks, the common case, without the general loop's bounds.
  if (Rows == 2)
    for (; X < Width / 2; ++X) {
      const uint8_t* P = A + 6 * X;
      const uint8_t* Q = B + 6 * X;
      for (int32_t C = 0; C < 3; ++C)
        Out[X * 3 + C] = static_cast<uint8_t>((P[C] + P[C + 3] + Q[C] + Q[C + 3] + 2) / 4);
    }
  for (; X < OutWidth; ++X) {
    const int32_t Columns = std::min<int32_t>(2, Width - 2 * X);
    const int32_t Count = Columns * Rows;
    for (int32_t C = 0; C < 3; ++C) {
      int32_t Sum = 0;
      for (int32_t I = 0; I < Columns; ++I) {
        Sum += A[(2 * X + I) * 3 + C];
        if (Rows == 2) Sum += B[(2 * X + I) * 3 + C];
      }
      Out[X * 3 + C] = static_cast<uint8_t>((Sum + Count / 2) / Count);
    }
  }
}

// For a byte of eight one-bit ranks, the four ranks of its pairs (the darker, a 0, wins).
constexpr std::array<uint8_t, 256> kPairAnd = [] {
  std::array<uint8_t, 256> Table{};
  for (int B = 0; B < 256; ++B)
    for (int I = 0; I < 4; ++I)
      if (((B >> (7 - 2 * I)) & 1) != 0 && ((B >> (6 - 2 * I)) & 1) != 0)
        Table[B] = static_cast<uint8_t>(Table[B] | (1 << (3 - I)));
  return Table;
}();

// Reduces rows A and B of Width one-bit ranks, packed, into Out, eight pixels a byte pair: a
// bit is the lower of its four. Scratch holds a row of Width + 1 bits.
void ReduceBilevelRow(const uint8_t* A, const uint8_t* B, int32_t Width, uint8_t* Scratch,
                      uint8_t* Out) {
  const size_t Bytes = BytesPerRow(Width + 1, 1);
  const size_t InBytes = BytesPerRow(Width, 1);
  for (size_t I = 0; I < InBytes; ++I) Scratch[I] = A[I] & B[I];
  if (Bytes > InBytes) Scratch[Bytes - 1] = 0;
  // The missing partner of a last odd pixel counts as the lightest rank.
  if (Width % 2 != 0)
    Scratch[Width / 8] = static_cast<uint8_t>(Scratch[Width / 8] | (0x80 >> (Width % 8)));
  const size_t OutBytes = BytesPerRow((Width + 1) / 2, 1);
  for (size_t I = 0; I < OutBytes; ++I) {
    const uint8_t High = kPairAnd[Scratch[2 * I]];
    const uint8_t Low = 2 * I + 1 < Bytes ? kPairAnd[Scratch[2 * I + 1]] : 0;
    Out[I] = static_cast<uint8_t>((High << 4) | Low);
  }
}

void PackRanks(const uint8_t* Ranks, int32_t Width, int Bits, uint8_t* Row) {
  std::memset(Row, 0, BytesPerRow(Width, Bits));
  if (Bits == 8) {
    std::memcpy(Row, Ranks, static_cast<size_t>(Width));
  } else if (Bits == 1) {
    for (int32_t X = 0; X < Width; ++X)
      Row[X / 8] = static_cast<uint8_t>(Row[X / 8] | (Ranks[X] << (7 - X % 8)));
  } else {
    for (int32_t X = 0; X < Width; ++X)
      Row[X / 2] = static_cast<uint8_t>(Row[X / 2] | (Ranks[X] << (X % 2 == 0 ? 4 : 0)));
  }
}

void UnpackRanks(const uint8_t* Row, int32_t Width, int Bits, uint8_t* Ranks) {
  for (int32_t X = 0; X < Width; ++X) Ranks[X] = GetPaletteIndex(Row, X, Bits);
}

}  // namespace

TPalette DisplayColors(const TBitmap& Bitmap) {
  if (!HasPalette(Bitmap.PixelFormat())) return {};
  const size_t Entries = size_t{1} << BitsPerPixel(Bitmap.PixelFormat());
  TPalette Colors(Entries, TRGBColor{0, 0, 0});
  if (Entries > pxMarked) {
    Colors[pxBoundary] = {128, 128, 128};
    Colors[pxMarked] = {255, 0, 0};
  }
  const TPalette& Palette = Bitmap.Palette();
  std::copy_n(Palette.begin(), std::min(Entries, Palette.size()), Colors.begin());
  return Colors;
}

TImagePyramid::TImagePyramid(const TBitmap& Source, const std::atomic<bool>* Cancel) {
  if (Source.Empty()) return;
  const TPalette Shown = DisplayColors(Source);
  TPalette Distinct = Shown;
  std::sort(Distinct.begin(), Distinct.end(), Darker);
  Distinct.erase(std::unique(Distinct.begin(), Distinct.end()), Distinct.end());
  const bool Darkest = !Shown.empty();
  const int BitsPerSource = BitsPerPixel(Source.PixelFormat());
  if (Darkest) {
    FReduction = TReduction::rdDarkest;
    FBits = Distinct.size() <= 2 ? 1 : Distinct.size() <= 16 ? 4 : 8;
    FRankColors = Distinct;
    for (const TRGBColor& C : Shown)
      FRankOfIndex.push_back(static_cast<uint8_t>(
          std::lower_bound(Distinct.begin(), Distinct.end(), C, Darker) - Distinct.begin()));
  } else {
    FReduction = TReduction::rdAverage;
    FBits = 24;
  }

  // With two ranks, a one-bit image's rows are its ranks, packed, or their inverse; every level
  // is then reduced packed, eight pixels at a time.
  const bool Packed = FBits == 1 && BitsPerSource == 1;
  const uint8_t Flip = Packed && FRankOfIndex[0] == 1 ? 0xFF : 0x00;

  // Level 0, the image itself, read one row at a time.
  TRowReader Read = [&](int32_t Y, uint8_t* Out) {
    const uint8_t* Row = Source.ScanLine(Y);
    const int32_t W = Source.Width();
    if (Packed) {
      for (size_t I = 0; I < BytesPerRow(W, 1); ++I) Out[I] = Row[I] ^ Flip;
    } else if (Darkest) {
      if (BitsPerSource == 8) {
        for (int32_t X = 0; X < W; ++X) Out[X] = FRankOfIndex[Row[X]];
      } else {
        for (int32_t X = 0; X < W; ++X)
          Out[X] = FRankOfIndex[GetPaletteIndex(Row, X, BitsPerSource)];
      }
    } else if (Source.PixelFormat() == TPixelFormat::pf24bit) {
      std::memcpy(Out, Row, static_cast<size_t>(W) * 3);
    } else if (BitsPerSource == 32) {
      for (int32_t X = 0; X < W; ++X) std::memcpy(Out + 3 * X, Row + 4 * X, 3);
    } else {
      for (int32_t X = 0; X < W; ++X) {
        const TRGBColor C = Source.PixelColor(X, Y);
        Out[3 * X] = C.B;
        Out[3 * X + 1] = C.G;
        Out[3 * X + 2] = C.R;
      }
    }
  };
  int32_t Width = Source.Width();
  int32_t Height = Source.Height();
  const size_t UnitBytes = Darkest ? 1 : 3;
  std::vector<uint8_t> A(static_cast<size_t>(Width) * UnitBytes);
  std::vector<uint8_t> B(A.size());
  std::vector<uint8_t> Reduced(A.size() + 1);
  // The reader of the next level keeps a reference to the level below: no reallocation.
  FLevels.reserve(34);
  while (Width > 1 || Height > 1) {
    TPyramidLevel Level;
    Level.Width = (Width + 1) / 2;
    Level.Height = (Height + 1) / 2;
    Level.Stride = BytesPerRow(Level.Width, FBits);
    Level.Pixels.resize(Level.Stride * static_cast<size_t>(Level.Height));
    for (int32_t Y = 0; Y < Level.Height; ++Y) {
      if (Cancel != nullptr && Cancel->load(std::memory_order_relaxed)) {
        FLevels.clear();
        return;
      }
      const int32_t Rows = std::min<int32_t>(2, Height - 2 * Y);
      Read(2 * Y, A.data());
      if (Rows == 2) Read(2 * Y + 1, B.data());
      uint8_t* Target = Level.Pixels.data() + static_cast<size_t>(Y) * Level.Stride;
      if (Packed) {
        ReduceBilevelRow(A.data(), Rows == 2 ? B.data() : A.data(), Width, Reduced.data(), Target);
      } else if (Darkest) {
        ReduceDarkestRow(A.data(), Rows == 2 ? B.data() : A.data(), Width, Reduced.data());
        PackRanks(Reduced.data(), Level.Width, FBits, Target);
      } else {
        ReduceAverageRow(A.data(), B.data(), Rows, Width, Target);
      }
    }
    FLevels.push_back(std::move(Level));
    Width = FLevels.back().Width;
    Height = FLevels.back().Height;
    const TPyramidLevel& Below = FLevels.back();
    Read = [this, &Below, Darkest, Packed](int32_t Y, uint8_t* Out) {
      const uint8_t* Row = Below.Pixels.data() + static_cast<size_t>(Y) * Below.Stride;
      if (Darkest && !Packed)
        UnpackRanks(Row, Below.Width, FBits, Out);
      else
        std::memcpy(Out, Row, Below.Stride);
    };
  }
}

uint64_t TImagePyramid::Bytes() const {
  uint64_t Sum = 0;
  for (const TPyramidLevel& L : FLevels) Sum += L.Pixels.size();
  return Sum;
}

TRGBColor TImagePyramid::LevelColor(int32_t K, int32_t X, int32_t Y) const {
  uint32_t Packed = 0;
  LevelRowColors(K, Y, X, 1, &Packed);
  return {static_cast<uint8_t>(Packed >> 16), static_cast<uint8_t>(Packed >> 8),
          static_cast<uint8_t>(Packed)};
}

void TImagePyramid::LevelRowColors(int32_t K, int32_t Y, int32_t X, int32_t Count,
                                   uint32_t* Colors) const {
  const TPyramidLevel& L = Level(K);
  const uint8_t* Row = L.Pixels.data() + static_cast<size_t>(Y) * L.Stride;
  const auto Pack = [](const TRGBColor& C) {
    return 0xFF000000u | (uint32_t{C.R} << 16) | (uint32_t{C.G} << 8) | C.B;
  };
  if (FReduction == TReduction::rdDarkest) {
    std::array<uint32_t, kMaxRanks> Table{};
    for (size_t I = 0; I < FRankColors.size(); ++I) Table[I] = Pack(FRankColors[I]);
    for (int32_t I = 0; I < Count; ++I) Colors[I] = Table[GetPaletteIndex(Row, X + I, FBits)];
    return;
  }
  for (int32_t I = 0; I < Count; ++I) {
    const uint8_t* P = Row + 3 * static_cast<size_t>(X + I);
    Colors[I] = Pack({P[2], P[1], P[0]});
  }
}
