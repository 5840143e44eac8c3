// The table of image formats against what LoadImageFile and SaveImageFile really do with each
// extension it lists.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ostream>
#include <string>

#include "ByteText.h"
#include "ImageFormats.h"
#include "RasterArt.h"
#include "TempDir.h"

// Test names and failures show a format by its name.
static void PrintTo(const TImageFormat& Format, std::ostream* Out) {
  *Out << Format.Name;
}

namespace {

// What a file of each format starts with, and a file of a format that has no saver to make one.
struct TFormatFacts {
  const char* Name;
  std::string Signature;
  const char* Sample;  // under the source folder; nullptr: made by the format's saver
};

// clang-format off
const TFormatFacts kFacts[] = {
  {"BitMap",    "BM",                        nullptr},
  {"JPEG",      "\xFF\xD8\xFF",              nullptr},
  {"ASCII",     "0 0 ",                      nullptr},
  {"GIF",       "GIF8",                      nullptr},
  {"TIFF",      std::string("II*\0", 4),     nullptr},
  {"PNG",       "\x89PNG",                   nullptr},
  {"JPEG 2000", std::string("\0\0\0\x0CjP", 6), "fuzz/corpus/jp2/g8.jp2"},
};
// clang-format on

const TFormatFacts& FactsOf(const char* Name) {
  for (const TFormatFacts& Facts : kFacts)
    if (std::string(Facts.Name) == Name) return Facts;
  ADD_FAILURE() << "no facts about the format " << Name;
  std::abort();
}

// Black and white blocks of 8 by 8 pixels, which even JPEG gives back nearly as they were.
TBitmap Blocks() {
  return MakeRaster({
      "################........",
      "################........",
      "################........",
      "################........",
      "################........",
      "################........",
      "################........",
      "################........",
      "........################",
      "........################",
      "........################",
      "........################",
      "........################",
      "........################",
      "........################",
      "........################",
  });
}

std::string Upper(std::string Text) {
  for (char& C : Text) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return Text;
}

// Every extension of Format, as listed and in capitals.
std::vector<std::string> SpellingsOf(const TImageFormat& Format) {
  std::vector<std::string> Spellings;
  for (const char* Extension : Format.Extensions) {
    Spellings.push_back(Extension);
    Spellings.push_back(Upper(Extension));
  }
  return Spellings;
}

class ImageFormatsTest : public testing::TestWithParam<TImageFormat> {};

TEST_P(ImageFormatsTest, EachExtensionFindsThisFormat) {
  for (const char* Extension : GetParam().Extensions) {
    const TImageFormat* Found = FindImageFormat(Extension);
    ASSERT_NE(Found, nullptr) << Extension;
    EXPECT_EQ(std::string(Found->Name), GetParam().Name) << Extension;
  }
}

// A format without a saver writes the default format's file.
TEST_P(ImageFormatsTest, SaveWritesTheFormatOfEachExtension) {
  const TImageFormat& Written = GetParam().Save ? GetParam() : ImageFormats().front();
  const std::string Signature = FactsOf(Written.Name).Signature;
  TTempDir Dir;
  for (const std::string& Extension : SpellingsOf(GetParam())) {
    const std::string File = Dir.File("saved" + Extension);
    SaveImageFile(Blocks(), File);
    EXPECT_EQ(ReadFileBytes(File).substr(0, Signature.size()), Signature) << Extension;
  }
}

// A format without a loader is read as the default format: a Windows bitmap under its
// extensions loads. A file of a format that has a loader loads under its extensions and not as
// a Windows bitmap.
TEST_P(ImageFormatsTest, LoadReadsTheFormatOfEachExtension) {
  const TImageFormat& Read = GetParam().Load ? GetParam() : ImageFormats().front();
  TTempDir Dir;
  std::string Bytes;
  if (const char* Sample = FactsOf(Read.Name).Sample) {
    Bytes = ReadFileBytes(SourceDir() + "/" + Sample);
  } else {
    const std::string Made = Dir.File(std::string("sample") + Read.Extensions.begin()[0]);
    SaveImageFile(Blocks(), Made);
    Bytes = ReadFileBytes(Made);
  }
  ASSERT_FALSE(Bytes.empty()) << "no sample of " << Read.Name;
  for (const std::string& Extension : SpellingsOf(GetParam())) {
    WriteFileBytes(Dir.File("file" + Extension), Bytes);
    TBitmap Bitmap;
    EXPECT_NO_THROW(EXPECT_TRUE(LoadImageFile(Dir.File("file" + Extension), Bitmap))) << Extension;
    EXPECT_FALSE(Bitmap.Empty()) << Extension;
  }
  if (Read.Load != ImageFormats().front().Load) {
    WriteFileBytes(Dir.File("file.unknown"), Bytes);
    TBitmap Bitmap;
    EXPECT_THROW(LoadImageFile(Dir.File("file.unknown"), Bitmap), EImageFileError);
  }
}

// Every format that is both loaded and saved gives its pixels back.
TEST_P(ImageFormatsTest, SavedFileLoadsBack) {
  if (!GetParam().Load || !GetParam().Save) GTEST_SKIP() << "not both loaded and saved";
  const TBitmap Saved = Blocks();
  TTempDir Dir;
  for (const std::string& Extension : SpellingsOf(GetParam())) {
    const std::string File = Dir.File("round" + Extension);
    SaveImageFile(Saved, File);
    TBitmap Loaded;
    ASSERT_TRUE(LoadImageFile(File, Loaded)) << Extension;
    ASSERT_EQ(Loaded.Width(), Saved.Width()) << Extension;
    ASSERT_EQ(Loaded.Height(), Saved.Height()) << Extension;
    for (int32_t Y = 0; Y < Saved.Height(); ++Y)
      for (int32_t X = 0; X < Saved.Width(); ++X)
        ASSERT_NEAR(Loaded.PixelColor(X, Y).G, Saved.PixelColor(X, Y).G, 8)
            << Extension << " at " << X << "," << Y;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ImageFormatsTest,
                         testing::ValuesIn(ImageFormats().begin(), ImageFormats().end()),
                         [](const auto& Info) {
                           std::string Name;
                           for (const char C : std::string(Info.param.Name))
                             if (std::isalnum(static_cast<unsigned char>(C))) Name += C;
                           return Name;
                         });

struct TUnlistedCase {
  const char* Name;
  const char* FileName;
};

class UnlistedExtensionTest : public testing::TestWithParam<TUnlistedCase> {};

// A name whose extension no format lists is loaded and saved as the default format.
TEST_P(UnlistedExtensionTest, IsTheDefaultFormat) {
  EXPECT_EQ(FindImageFormat(ExtractFileExtLower(GetParam().FileName)), nullptr);
  EXPECT_EQ(&ImageFormatToLoad(GetParam().FileName), &ImageFormats().front());
  EXPECT_EQ(&ImageFormatToSave(GetParam().FileName), &ImageFormats().front());
  TTempDir Dir;
  const std::string File = Dir.File(GetParam().FileName);
  SaveImageFile(Blocks(), File);
  EXPECT_EQ(ReadFileBytes(File).substr(0, 2), "BM");
  TBitmap Loaded;
  ASSERT_TRUE(LoadImageFile(File, Loaded));
  EXPECT_EQ(Loaded, Blocks());
}

INSTANTIATE_TEST_SUITE_P(Names, UnlistedExtensionTest,
                         testing::Values(TUnlistedCase{"NoExtension", "scan"},
                                         TUnlistedCase{"Unknown", "scan.jfif"},
                                         TUnlistedCase{"ExtensionPrefix", "scan.pn"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
