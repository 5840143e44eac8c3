#include "ImagePyramid.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <tuple>
#include <vector>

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

// The row reducers below turn rows A and B of the level below (or of the image), Width pixels
// long, into a row of the level above: its pixel X from the block of columns 2X and 2X + 1. A
// block cut by the right edge is reduced as if its last column were doubled, and one cut by the
// bottom edge gets its row as both A and B. Doubling keeps the darkest rank, and the rounded
// average (Sum + 2) / 4 of doubled pixels is the rounded average of those present.

// The rounded average of each block of B, G, R pixels, read InBytes (3 or 4) bytes apart. The
// two rows are first added into a row of sums, a stretch at a time, which vectorises; the
// horizontal pairs of sums are then added from there.
template <int InBytes>
void AverageBgrRow(const uint8_t* A, const uint8_t* B, int32_t Width, uint8_t* Out) {
  constexpr int32_t kStretch = 128;  // pixel pairs
  std::array<uint16_t, kStretch * 2 * InBytes> Sum;
  const int32_t Pairs = Width / 2;
  for (int32_t X0 = 0; X0 < Pairs; X0 += kStretch) {
    const int32_t Count = std::min(kStretch, Pairs - X0);
    const uint8_t* P = A + 2 * InBytes * X0;
    const uint8_t* Q = B + 2 * InBytes * X0;
    for (int32_t I = 0; I < 2 * InBytes * Count; ++I) Sum[I] = static_cast<uint16_t>(P[I] + Q[I]);
    uint8_t* Target = Out + 3 * X0;
    for (int32_t X = 0; X < Count; ++X)
      for (int C = 0; C < 3; ++C)
        Target[3 * X + C] = static_cast<uint8_t>(
            (Sum[2 * InBytes * X + C] + Sum[2 * InBytes * X + InBytes + C] + 2) >> 2);
  }
  if (Width % 2 != 0) {
    const uint8_t* P = A + InBytes * (Width - 1);
    const uint8_t* Q = B + InBytes * (Width - 1);
    for (int C = 0; C < 3; ++C)
      Out[3 * Pairs + C] = static_cast<uint8_t>((2 * (P[C] + Q[C]) + 2) >> 2);
  }
}

// A little-endian 15- or 16-bit pixel with its green field moved 16 bits up, so that each
// field has room for the sum of four: the red and blue fields are RedBlue, green is Green.
template <uint32_t RedBlue, uint32_t Green>
uint32_t SpreadFields(const uint8_t* P) {
  const uint32_t V = P[0] | (uint32_t{P[1]} << 8);
  return (V & RedBlue) | ((V & Green) << 16);
}

// The rounded average of each channel of each block of 15- or 16-bit pixels, stored alike (the
// unused top bit of a 15-bit pixel is left 0).
template <uint32_t RedBlue, uint32_t Green>
void AverageFieldsRow(const uint8_t* A, const uint8_t* B, int32_t Width, uint8_t* Out) {
  constexpr uint32_t Fields = RedBlue | (Green << 16);
  // 2 in each field, added before the division by 4.
  constexpr uint32_t Rounding = 2 * (Fields & ~(Fields << 1));
  const auto Store = [](uint32_t Sum, uint8_t* Pixel) {
    const uint32_t Mean = (Sum + Rounding) >> 2;
    const uint32_t V = (Mean & RedBlue) | ((Mean >> 16) & Green);
    Pixel[0] = static_cast<uint8_t>(V);
    Pixel[1] = static_cast<uint8_t>(V >> 8);
  };
  const auto Spread = SpreadFields<RedBlue, Green>;
  const int32_t Pairs = Width / 2;
  for (int32_t X = 0; X < Pairs; ++X)
    Store(Spread(A + 4 * X) + Spread(A + 4 * X + 2) + Spread(B + 4 * X) + Spread(B + 4 * X + 2),
          Out + 2 * X);
  if (Width % 2 != 0)
    Store(2 * (Spread(A + 2 * (Width - 1)) + Spread(B + 2 * (Width - 1))), Out + 2 * Pairs);
}

// The darkest (lowest) rank of each block of a row of bytes; Rank gives each byte's rank.
void DarkestOfBytes(const uint8_t* A, const uint8_t* B, int32_t Width, const uint8_t* Rank,
                    uint8_t* Out) {
  const int32_t Pairs = Width / 2;
  for (int32_t X = 0; X < Pairs; ++X)
    Out[X] = std::min(std::min(Rank[A[2 * X]], Rank[A[2 * X + 1]]),
                      std::min(Rank[B[2 * X]], Rank[B[2 * X + 1]]));
  if (Width % 2 != 0) Out[Pairs] = std::min(Rank[A[Width - 1]], Rank[B[Width - 1]]);
}

// The same for a row of 4-bit pixels, two a byte: PairRank gives the lower rank of the two
// pixels of each byte value.
void DarkestOfNibbles(const uint8_t* A, const uint8_t* B, int32_t Width, const uint8_t* PairRank,
                      uint8_t* Out) {
  const int32_t Pairs = Width / 2;
  for (int32_t X = 0; X < Pairs; ++X) Out[X] = std::min(PairRank[A[X]], PairRank[B[X]]);
  const auto Doubled = [](uint8_t Byte) {
    return static_cast<uint8_t>((Byte & 0xF0) | (Byte >> 4));
  };
  if (Width % 2 != 0)
    Out[Pairs] = std::min(PairRank[Doubled(A[Pairs])], PairRank[Doubled(B[Pairs])]);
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

// Reduces rows A and B of Width one-bit pixels, packed, into Out, eight pixels a byte pair: a
// byte's ranks are (Byte & Keep) ^ Flip, and an output bit is the lower of its four. Scratch holds
// a row of Width + 1 bits.
void ReduceBilevelRow(const uint8_t* A, const uint8_t* B, int32_t Width, uint8_t Keep, uint8_t Flip,
                      uint8_t* Scratch, uint8_t* Out) {
  const size_t Bytes = BytesPerRow(Width + 1, 1);
  const size_t InBytes = BytesPerRow(Width, 1);
  for (size_t I = 0; I < InBytes; ++I) Scratch[I] = ((A[I] & Keep) ^ Flip) & ((B[I] & Keep) ^ Flip);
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

// Packs Width ranks, one a byte, into a row of 1 or 4 bits a pixel.
void PackRanks(const uint8_t* Ranks, int32_t Width, int Bits, uint8_t* Row) {
  const int PerByte = 8 / Bits;
  const int32_t Whole = Width / PerByte;
  for (int32_t I = 0; I < Whole; ++I) {
    uint8_t Byte = 0;
    for (int J = 0; J < PerByte; ++J)
      Byte = static_cast<uint8_t>((Byte << Bits) | Ranks[PerByte * I + J]);
    Row[I] = Byte;
  }
  if (Width % PerByte != 0) {
    uint8_t Byte = 0;
    for (int J = 0; J < PerByte; ++J) {
      const int32_t X = PerByte * Whole + J;
      Byte = static_cast<uint8_t>((Byte << Bits) | (X < Width ? Ranks[X] : 0));
    }
    Row[Whole] = Byte;
  }
}

// The tables that read rows of palette indices (the image's) or of ranks (a level's) as ranks:
// the rank of each byte, the lower rank of the two 4-bit pixels of each byte, and the masks
// that make a byte of one-bit pixels its ranks: (Byte & Keep) ^ Flip (two colours, perhaps in
// reverse, or one).
struct TRankTables {
  std::array<uint8_t, 256> OfByte{};
  std::array<uint8_t, 256> OfPair{};
  uint8_t Keep = 0xFF;
  uint8_t Flip = 0x00;
};

TRankTables RankTables(const std::array<uint8_t, 256>& RankOfIndex) {
  TRankTables Tables;
  for (size_t I = 0; I < 256; ++I) {
    Tables.OfByte[I] = RankOfIndex[I];
    Tables.OfPair[I] = std::min(RankOfIndex[I >> 4], RankOfIndex[I & 15]);
  }
  Tables.Keep = RankOfIndex[0] != RankOfIndex[1] ? 0xFF : 0x00;
  Tables.Flip = RankOfIndex[0] != 0 ? 0xFF : 0x00;
  return Tables;
}

// The rows a level is reduced from: the image's or the level below's.
struct TRowsBelow {
  const uint8_t* First;
  size_t Stride;
  int32_t Width;
  int32_t Height;
  TPixelFormat Format;
};

// Fills Level, row by row, from Below through ReduceRow(A, B, Out); false when cancelled.
template <class TReduceRow>
bool FillLevel(const TRowsBelow& Below, TPyramidLevel& Level, const std::atomic<bool>* Cancel,
               const TReduceRow& ReduceRow) {
  for (int32_t Y = 0; Y < Level.Height; ++Y) {
    if (Cancel != nullptr && Cancel->load(std::memory_order_relaxed)) return false;
    const uint8_t* A = Below.First + static_cast<size_t>(2 * Y) * Below.Stride;
    const uint8_t* B = 2 * Y + 1 < Below.Height ? A + Below.Stride : A;
    ReduceRow(A, B, Level.Pixels.data() + static_cast<size_t>(Y) * Level.Stride);
  }
  return true;
}

// Reduces Below into Level, stored in LevelFormat; false when cancelled.
bool ReduceLevel(const TRowsBelow& Below, const TRankTables& Tables, TPixelFormat LevelFormat,
                 TPyramidLevel& Level, const std::atomic<bool>* Cancel) {
  const int32_t W = Below.Width;
  const auto Fill = [&](const auto& ReduceRow) {
    return FillLevel(Below, Level, Cancel, ReduceRow);
  };
  // Ranks of a 4-bit or 8-bit row, one a byte, then stored in the level's bits.
  const int LevelBits = BitsPerPixel(LevelFormat);
  std::vector<uint8_t> Ranks(LevelBits == 8 ? 0 : static_cast<size_t>(Level.Width));
  const auto FillRanks = [&](const auto& ReduceRanks) {
    return Fill([&](const uint8_t* A, const uint8_t* B, uint8_t* Out) {
      if (LevelBits == 8) return ReduceRanks(A, B, Out);
      ReduceRanks(A, B, Ranks.data());
      PackRanks(Ranks.data(), Level.Width, LevelBits, Out);
    });
  };
  switch (Below.Format) {
    case TPixelFormat::pf1bit: {
      std::vector<uint8_t> Scratch(BytesPerRow(W + 1, 1));
      return Fill([&](const uint8_t* A, const uint8_t* B, uint8_t* Out) {
        ReduceBilevelRow(A, B, W, Tables.Keep, Tables.Flip, Scratch.data(), Out);
      });
    }
    case TPixelFormat::pf4bit:
      return FillRanks([&](const uint8_t* A, const uint8_t* B, uint8_t* Out) {
        DarkestOfNibbles(A, B, W, Tables.OfPair.data(), Out);
      });
    case TPixelFormat::pf8bit:
      return FillRanks([&](const uint8_t* A, const uint8_t* B, uint8_t* Out) {
        DarkestOfBytes(A, B, W, Tables.OfByte.data(), Out);
      });
    case TPixelFormat::pf15bit:
      return Fill([&](const uint8_t* A, const uint8_t* B, uint8_t* Out) {
        AverageFieldsRow<0x7C1F, 0x03E0>(A, B, W, Out);
      });
    case TPixelFormat::pf16bit:
      return Fill([&](const uint8_t* A, const uint8_t* B, uint8_t* Out) {
        AverageFieldsRow<0xF81F, 0x07E0>(A, B, W, Out);
      });
    case TPixelFormat::pf24bit:
      return Fill([&](const uint8_t* A, const uint8_t* B, uint8_t* Out) {
        AverageBgrRow<3>(A, B, W, Out);
      });
    case TPixelFormat::pfDevice:
    case TPixelFormat::pf32bit:
    case TPixelFormat::pfCustom:
      return Fill([&](const uint8_t* A, const uint8_t* B, uint8_t* Out) {
        AverageBgrRow<4>(A, B, W, Out);
      });
  }
  return false;
}

uint32_t PackColor(const TRGBColor& C) {
  return 0xFF000000u | (uint32_t{C.R} << 16) | (uint32_t{C.G} << 8) | C.B;
}

// The colours of Count pixels of row Y of a direct-colour image from column X.
void ImageRowColors(const TBitmap& Image, int64_t Y, int64_t X, int32_t Count, uint32_t* Colors) {
  const uint8_t* Row = Image.ScanLine(static_cast<int32_t>(Y));
  const TPixelFormat Format = Image.PixelFormat();
  if (Format == TPixelFormat::pf15bit || Format == TPixelFormat::pf16bit) {
    const auto ColorOf = Format == TPixelFormat::pf15bit ? ColorOf15BitPixel : ColorOf16BitPixel;
    for (int32_t I = 0; I < Count; ++I) {
      const uint8_t* P = Row + 2 * static_cast<size_t>(X + I);
      Colors[I] = PackColor(ColorOf(static_cast<uint16_t>(P[0] | (P[1] << 8))));
    }
    return;
  }
  const size_t Bytes = Format == TPixelFormat::pf24bit ? 3 : 4;
  for (int32_t I = 0; I < Count; ++I) {
    const uint8_t* P = Row + Bytes * static_cast<size_t>(X + I);
    Colors[I] = PackColor({P[2], P[1], P[0]});
  }
}

// The pixels [Begin, End) of a level Size long that pixel T of a picture Target long takes.
struct TSpan {
  int64_t Begin = 0;
  int64_t End = 0;
};
TSpan SpanOf(int64_t T, int64_t Target, int64_t Size) {
  const int64_t Begin = T * Size / Target;
  return {Begin, std::max(Begin + 1, (T + 1) * Size / Target)};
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
  FWidth = Source.Width();
  FHeight = Source.Height();
  FFormat = Source.PixelFormat();
  const TPalette Shown = DisplayColors(Source);
  // The rank of each palette index; the identity for the ranks of the levels.
  std::array<uint8_t, 256> RankOfIndex{};
  std::iota(RankOfIndex.begin(), RankOfIndex.end(), uint8_t{0});
  if (!Shown.empty()) {
    FReduction = TReduction::rdDarkest;
    FRankColors = Shown;
    std::sort(FRankColors.begin(), FRankColors.end(), Darker);
    FRankColors.erase(std::unique(FRankColors.begin(), FRankColors.end()), FRankColors.end());
    FLevelFormat = FRankColors.size() <= 2    ? TPixelFormat::pf1bit
                   : FRankColors.size() <= 16 ? TPixelFormat::pf4bit
                                              : TPixelFormat::pf8bit;
    for (size_t I = 0; I < Shown.size(); ++I)
      RankOfIndex[I] = static_cast<uint8_t>(
          std::lower_bound(FRankColors.begin(), FRankColors.end(), Shown[I], Darker) -
          FRankColors.begin());
    FRankOfIndex = RankOfIndex;
  } else {
    FReduction = TReduction::rdAverage;
    const TPixelFormat Format = Source.PixelFormat();
    FLevelFormat = Format == TPixelFormat::pf15bit || Format == TPixelFormat::pf16bit
                       ? Format
                       : TPixelFormat::pf24bit;
  }

  // Level 1 from the image's rows, each further level from the one below.
  TRankTables Tables = RankTables(RankOfIndex);
  TRowsBelow Below{Source.ScanLine(0), Source.Stride(), Source.Width(), Source.Height(),
                   Source.PixelFormat()};
  std::iota(RankOfIndex.begin(), RankOfIndex.end(), uint8_t{0});
  const TRankTables LevelTables = RankTables(RankOfIndex);
  while (Below.Width > 1 || Below.Height > 1) {
    TPyramidLevel Level;
    Level.Width = (Below.Width + 1) / 2;
    Level.Height = (Below.Height + 1) / 2;
    Level.Stride = BytesPerRow(Level.Width, BitsPerPixel(FLevelFormat));
    Level.Pixels.resize(Level.Stride * static_cast<size_t>(Level.Height));
    if (!ReduceLevel(Below, Tables, FLevelFormat, Level, Cancel)) {
      FLevels.clear();
      return;
    }
    // The moved level keeps its pixels where they are.
    FLevels.push_back(std::move(Level));
    const TPyramidLevel& Reduced = FLevels.back();
    Below = {Reduced.Pixels.data(), Reduced.Stride, Reduced.Width, Reduced.Height, FLevelFormat};
    Tables = LevelTables;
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
  if (FReduction == TReduction::rdDarkest) {
    std::array<uint32_t, kMaxRanks> Table{};
    for (size_t I = 0; I < FRankColors.size(); ++I) Table[I] = PackColor(FRankColors[I]);
    const int Bits = BitsPerPixel(FLevelFormat);
    for (int32_t I = 0; I < Count; ++I) Colors[I] = Table[GetPaletteIndex(Row, X + I, Bits)];
    return;
  }
  if (FLevelFormat == TPixelFormat::pf24bit) {
    for (int32_t I = 0; I < Count; ++I) {
      const uint8_t* P = Row + 3 * static_cast<size_t>(X + I);
      Colors[I] = PackColor({P[2], P[1], P[0]});
    }
    return;
  }
  const auto ColorOf =
      FLevelFormat == TPixelFormat::pf15bit ? ColorOf15BitPixel : ColorOf16BitPixel;
  for (int32_t I = 0; I < Count; ++I) {
    const uint8_t* P = Row + 2 * static_cast<size_t>(X + I);
    Colors[I] = PackColor(ColorOf(static_cast<uint16_t>(P[0] | (P[1] << 8))));
  }
}

int32_t TImagePyramid::LevelFor(int64_t TargetWidth, int64_t TargetHeight) const {
  int32_t K = 0;
  while (K < LevelCount() && Level(K + 1).Width >= TargetWidth &&
         Level(K + 1).Height >= TargetHeight)
    ++K;
  return K;
}

void TImagePyramid::ReducedRowColors(const TBitmap& Image, int64_t TargetWidth,
                                     int64_t TargetHeight, int32_t Y, int32_t X, int32_t Count,
                                     uint32_t* Colors) const {
  if (Count <= 0 || FWidth <= 0 || TargetWidth <= 0 || TargetHeight <= 0) return;
  const int32_t K = LevelFor(TargetWidth, TargetHeight);
  const int64_t Width = K == 0 ? FWidth : Level(K).Width;
  const int64_t Height = K == 0 ? FHeight : Level(K).Height;
  // A level of the target's size is the picture itself.
  if (K > 0 && Width == TargetWidth && Height == TargetHeight) {
    LevelRowColors(K, Y, X, Count, Colors);
    return;
  }
  std::vector<TSpan> Columns(static_cast<size_t>(Count));
  for (int32_t I = 0; I < Count; ++I) Columns[I] = SpanOf(X + I, TargetWidth, Width);
  const int64_t First = Columns.front().Begin;
  const int32_t Read = static_cast<int32_t>(Columns.back().End - First);
  const TSpan Rows = SpanOf(Y, TargetHeight, Height);

  if (FReduction == TReduction::rdDarkest) {
    // Ranks are darkest first, so the darkest pixel is the lowest rank.
    std::vector<uint8_t> Darkest(static_cast<size_t>(Count), UINT8_MAX);
    std::vector<uint8_t> Ranks(static_cast<size_t>(Read));
    const int Bits = BitsPerPixel(K == 0 ? Image.PixelFormat() : FLevelFormat);
    for (int64_t R = Rows.Begin; R < Rows.End; ++R) {
      const uint8_t* Row = K == 0
                               ? Image.ScanLine(static_cast<int32_t>(R))
                               : Level(K).Pixels.data() + static_cast<size_t>(R) * Level(K).Stride;
      for (int32_t I = 0; I < Read; ++I) {
        const uint8_t Index = GetPaletteIndex(Row, First + I, Bits);
        Ranks[I] = K == 0 ? FRankOfIndex[Index] : Index;
      }
      for (int32_t I = 0; I < Count; ++I)
        for (int64_t C = Columns[I].Begin; C < Columns[I].End; ++C)
          Darkest[I] = std::min(Darkest[I], Ranks[C - First]);
    }
    for (int32_t I = 0; I < Count; ++I) Colors[I] = PackColor(FRankColors[Darkest[I]]);
    return;
  }

  std::vector<uint64_t> Sums(3 * static_cast<size_t>(Count), 0);
  std::vector<uint32_t> RowColors(static_cast<size_t>(Read));
  for (int64_t R = Rows.Begin; R < Rows.End; ++R) {
    if (K == 0)
      ImageRowColors(Image, R, First, Read, RowColors.data());
    else
      LevelRowColors(K, static_cast<int32_t>(R), static_cast<int32_t>(First), Read,
                     RowColors.data());
    for (int32_t I = 0; I < Count; ++I)
      for (int64_t C = Columns[I].Begin; C < Columns[I].End; ++C)
        for (int Channel = 0; Channel < 3; ++Channel)
          Sums[3 * I + Channel] += (RowColors[C - First] >> (16 - 8 * Channel)) & 0xFF;
  }
  for (int32_t I = 0; I < Count; ++I) {
    const uint64_t N =
        static_cast<uint64_t>((Rows.End - Rows.Begin) * (Columns[I].End - Columns[I].Begin));
    const auto Mean = [&](int Channel) {
      return static_cast<uint8_t>((Sums[3 * I + Channel] + N / 2) / N);
    };
    Colors[I] = PackColor({Mean(0), Mean(1), Mean(2)});
  }
}
