/*
 * Pins the exact texts the viewer shows and the reading of numbers and file filters from text. The
 * formatters share one table of finished strings and expected strings. StrToInt has two tables of
 * the same case type, one for texts it accepts and one for texts it must reject with an
 * EConvertError. NameFilters is compared against whole filter lists, so a changed blank or letter
 * case in a result fails the test.
 */
#include <gtest/gtest.h>

#include <string>

#include "ThrownMessage.h"
#include "ViewTexts.h"

namespace {

struct TTextCase {
  const char* Name;
  // Holds the formatter's result, not its input: the call is made while the case list is built,
  // and the test body just compares.
  std::string Text;
  const char* Expected;
};

class ViewTextsTest : public testing::TestWithParam<TTextCase> {};

TEST_P(ViewTextsTest, AreFormattedAsShown) {
  EXPECT_EQ(GetParam().Text, GetParam().Expected);
}

// Cursor coordinates are padded to three characters, and a longer number widens the text instead
// of being cut, as 1234 does. A zoom level is a power of two: -2 shows one screen pixel for four
// image pixels, 1:4, and 5 gives 32:1. An empty path still yields the brackets or the line break
// around the missing name.
INSTANTIATE_TEST_SUITE_P(
    Texts, ViewTextsTest,
    testing::Values(
        TTextCase{"ImageSize", FormatImageSize(512, 400, "8bpp"), "(512*400*8bpp)"},
        TTextCase{"ImageSizePastSixteenBits", FormatImageSize(70000, 2, "1bpp"), "(70000*2*1bpp)"},
        TTextCase{"CursorPoint", FormatCursorPoint({12, 34}), "( 12, 34)"},
        TTextCase{"CursorPointWide", FormatCursorPoint({-1, 1234}), "( -1,1234)"},
        TTextCase{"ZoomRatio", FormatZoomRatio(5), "ZOOM RATIO (5)"},
        TTextCase{"NegativeZoomRatio", FormatZoomRatio(-3), "ZOOM RATIO (-3)"},
        TTextCase{"ZoomLevelReduced", FormatZoomLevel(-2), "Zoom -2 (1:4)"},
        TTextCase{"ZoomLevelOneToOne", FormatZoomLevel(0), "Zoom 0 (1:1)"},
        TTextCase{"ZoomLevelEnlarged", FormatZoomLevel(5), "Zoom 5 (32:1)"},
        TTextCase{"PickedPoint", FormatPickedPoint({2, 2}), "POINT (  2,  2)"},
        TTextCase{"Caption", FormatCaption("/pictures/photo.bmp"), "(photo.bmp)"},
        TTextCase{"CaptionWithoutName", FormatCaption(""), "()"},
        TTextCase{"CaptionOfAChangedImage", FormatCaption("/scans/sheet.tif", true),
                  "(sheet.tif) *"},
        TTextCase{"ImageInfo",
                  FormatImageInfo("/pictures/photo.bmp", 640, 480, "24 bit - 16.777.216"),
                  "photo.bmp\n[640 * 480]\n24 bit - 16.777.216"},
        TTextCase{"ImageInfoWithoutName", FormatImageInfo("", 50, 50, "8 bit - 256"),
                  "\n[50 * 50]\n8 bit - 256"},
        TTextCase{"FirstImageName", NewImageName(1), "Image1.bmp"},
        TTextCase{"ThirdImageName", NewImageName(3), "Image3.bmp"},
        TTextCase{"GotoZoomPrompt", GotoZoomPrompt(), "Type new value [ -5 .. 5 ]"},
        TTextCase{"ZoomToolName", ToolModeName(TToolMode::tmZoom), "ZOOM"},
        TTextCase{"LineLengthToolName", ToolModeName(TToolMode::tmLineLength), "LINE LENGTH"},
        TTextCase{"PointerToolName", ToolModeName(TToolMode::tmPointer), "POINTER"},
        TTextCase{"RectangleToolName", ToolModeName(TToolMode::tmRectangle), "RECTANGLE"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Serves both StrToInt suites; the body of the error test reads Text but not Expected.
struct TIntCase {
  const char* Name;
  const char* Text;
  int32_t Expected;
};

class StrToIntTest : public testing::TestWithParam<TIntCase> {};

TEST_P(StrToIntTest, ReadsDecimalAndHexadecimal) {
  EXPECT_EQ(StrToInt(GetParam().Text), GetParam().Expected);
}

// The prefixes $, x and 0x, in either letter case, mark hexadecimal: x1F is 16 + 15 = 31.
// Hexadecimal may fill all 32 bits and is then taken as two's complement, so $FFFFFFFF is -1,
// while decimal must lie within the signed range.
INSTANTIATE_TEST_SUITE_P(
    Valid, StrToIntTest,
    testing::Values(TIntCase{"Three", "3", 3}, TIntCase{"Nine", "9", 9},
                    TIntCase{"DollarHex", "$2", 2}, TIntCase{"LeadingBlanks", "  -5", -5},
                    TIntCase{"PlusSign", "+4", 4}, TIntCase{"LowerX", "x1F", 31},
                    TIntCase{"UpperX", "X1f", 31}, TIntCase{"ZeroX", "0x10", 16},
                    TIntCase{"ZeroUpperX", "0X10", 16}, TIntCase{"AllBitsSet", "$FFFFFFFF", -1},
                    TIntCase{"Largest", "2147483647", INT32_MAX},
                    TIntCase{"Smallest", "-2147483648", INT32_MIN},
                    TIntCase{"LeadingZeros", "007", 7}, TIntCase{"Zero", "0", 0}),
    [](const auto& Info) { return std::string(Info.param.Name); });

class StrToIntErrorTest : public testing::TestWithParam<TIntCase> {};

TEST_P(StrToIntErrorTest, RejectsWithTheTextInTheMessage) {
  // A std::string, so that the quotes can be joined to it below; the message must hold the text
  // unchanged, blanks included.
  const std::string Text = GetParam().Text;
  EXPECT_EQ(ThrownMessage<EConvertError>([&Text] { StrToInt(Text); }),
            "'" + Text + "' is not a valid integer value");
}

// Blanks are accepted before a number but not after it, and a sign cannot stand before a
// hexadecimal prefix. The limits are tested one past the end: 2147483648 and -2147483649 for
// decimal, and $100000000, which needs 33 bits.
INSTANTIATE_TEST_SUITE_P(
    Invalid, StrToIntErrorTest,
    testing::Values(TIntCase{"Empty", "", 0}, TIntCase{"Fraction", "2.5", 0},
                    TIntCase{"BlanksOnly", "  ", 0}, TIntCase{"TrailingBlank", "3 ", 0},
                    TIntCase{"SignOnly", "-", 0}, TIntCase{"DollarOnly", "$", 0},
                    TIntCase{"ZeroXOnly", "0x", 0}, TIntCase{"SignedHex", "-$2", 0},
                    TIntCase{"TooLarge", "2147483648", 0}, TIntCase{"TooSmall", "-2147483649", 0},
                    TIntCase{"HexTooLarge", "$100000000", 0}, TIntCase{"Letters", "abc", 0},
                    TIntCase{"Exponent", "1e3", 0}, TIntCase{"TwoSigns", "+-1", 0},
                    TIntCase{"DecimalDigitAfterHexPrefix", "$G", 0}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(NameFiltersTest, MatchesEitherLetterCaseAndKeepsTheShownNames) {
  // Names and patterns alternate between the bars, and a semicolon separates the patterns of one
  // entry. The patterns mix upper and lower case on purpose of the test: the result must not
  // depend on it.
  constexpr const char* kOpenFilter =
      "All Files (*.*)|*.*|BitMap (*.BMP)|*.BMP|JPEG (*.JPG; *.JPEG)|*.JPG;*.JPEG|GIF "
      "(*.GIF)|*.GIF|TIFF (*.TIF; *.TIFF)|*.TIF;*.TIFF|PNG (*.PNG)|*.png|"
      "JPEG 2000 (*.JP2; *.J2K; *.J2C; *.JPX)|*.jp2;*.J2K;*.j2c;*.JPX";
  constexpr const char* kSaveFilter =
      "All Files (*.*)|*.*|BitMap (*.BMP)|*.BMP|JPEG (*.JPG; *.JPEG)|*.JPG;*.JPEG|"
      "ASCII (*.DAT)|*.DAT|GIF (*.GIF)|*.GIF|TIFF (*.TIF; *.TIFF)|*.TIF;*.TIFF|PNG (*.PNG)|*.PNG";
  // Each entry becomes its shown name followed by the patterns in brackets, separated by blanks. A
  // pattern with letters appears twice, upper case first, so both *.png and *.PNG become "*.PNG
  // *.png"; *.* becomes a single *.
  const std::vector<std::string> Open = NameFilters(kOpenFilter);
  const std::vector<std::string> ExpectedOpen{"All Files (*.*) (*)",
                                              "BitMap (*.BMP) (*.BMP *.bmp)",
                                              "JPEG (*.JPG; *.JPEG) (*.JPG *.jpg *.JPEG *.jpeg)",
                                              "GIF (*.GIF) (*.GIF *.gif)",
                                              "TIFF (*.TIF; *.TIFF) (*.TIF *.tif *.TIFF *.tiff)",
                                              "PNG (*.PNG) (*.PNG *.png)",
                                              "JPEG 2000 (*.JP2; *.J2K; *.J2C; *.JPX) (*.JP2 "
                                              "*.jp2 *.J2K *.j2k *.J2C *.j2c *.JPX *.jpx)"};
  EXPECT_EQ(Open, ExpectedOpen);
  const std::vector<std::string> Save = NameFilters(kSaveFilter);
  // Stops the test on a wrong count, since the lines below index up to Save[6].
  ASSERT_EQ(Save.size(), 7u);
  EXPECT_EQ(Save[3], "ASCII (*.DAT) (*.DAT *.dat)");
  EXPECT_EQ(Save[4], "GIF (*.GIF) (*.GIF *.gif)");
  EXPECT_EQ(Save[5], "TIFF (*.TIF; *.TIFF) (*.TIF *.tif *.TIFF *.tiff)");
  EXPECT_EQ(Save[6], "PNG (*.PNG) (*.PNG *.png)");
}

}  // namespace
