// Reading a grid label as the user writes it, "X,Y=E,N".
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "GridLabeller.h"
#include "ThrownMessage.h"

namespace {

// Text serves as both the input and the expected Label.Text, so a label must keep the user's
// spelling: "+3,-4=-73.5,+40.25" stays as typed although its numbers come out as 3, -4, -73.5 and
// 40.25.
struct TGoodLabelCase {
  const char* Name;
  const char* Text;
  TPointF Pick;
  TMapPoint Map;
};

const TGoodLabelCase kGoodLabelCases[] = {
    {"Whole", "1234,560=431000,5212000", {1234, 560}, {431000, 5212000}},
    {"Decimals", "12.5,0.25=15.125,47.5", {12.5, 0.25}, {15.125, 47.5}},
    {"Signs", "+3,-4=-73.5,+40.25", {3, -4}, {-73.5, 40.25}},
    {"Exponents", "1e2,2.5E1=4.31e5,-5.2e-3", {100, 25}, {431000, -0.0052}},
    {"BareDecimalPoints", ".5,5.=-.25,7.", {0.5, 5}, {-0.25, 7}},
};

class GridLabelParseTest : public testing::TestWithParam<TGoodLabelCase> {};

// The comparisons are exact, so the parser must give the very double the compiler makes of the
// same number: "-5.2e-3" has to equal -0.0052 to the last bit.
TEST_P(GridLabelParseTest, ReadsPickMapAndText) {
  const TGridLabel Label = ParseGridLabel(GetParam().Text);
  EXPECT_EQ(Label.Pick, GetParam().Pick);
  EXPECT_EQ(Label.Map, GetParam().Map);
  EXPECT_EQ(Label.Text, GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Labels, GridLabelParseTest, testing::ValuesIn(kGoodLabelCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TBadLabelCase {
  const char* Name;
  const char* Text;
};

// Each row breaks the form in one way, and all must end in the same message. BeyondDouble is well
// formed, but 1e400 exceeds the largest double, about 1.8e308, so a number out of range counts as
// a bad label too.
const TBadLabelCase kBadLabelCases[] = {
    {"Empty", ""},
    {"NoMapCoordinates", "100,100"},
    {"NoPick", "=431000,5212000"},
    {"OneNumberEachSide", "100=431000"},
    {"ThreePickNumbers", "1,2,3=431000,5212000"},
    {"TwoEquals", "1,2=3,4=5"},
    {"Spaces", "100, 100=431000,5212000"},
    {"TrailingSpace", "100,100=431000,5212000 "},
    {"Letters", "x,100=431000,5212000"},
    {"Hex", "0x10,100=431000,5212000"},
    {"Infinity", "100,100=inf,5212000"},
    {"NotANumber", "100,100=431000,nan"},
    {"BeyondDouble", "100,100=1e400,5212000"},
    {"BareExponent", "100,1e=431000,5212000"},
    {"TwoSigns", "--5,100=431000,5212000"},
    {"SemicolonSeparated", "100;100=431000;5212000"},
};

class GridLabelRefusalTest : public testing::TestWithParam<TBadLabelCase> {};

// The text goes into the message unquoted and untrimmed. The Empty case therefore expects "--label
// : expected X,Y=E,N ...", and TrailingSpace keeps its space before the colon.
TEST_P(GridLabelRefusalTest, NamesTheLabelAndTheForm) {
  EXPECT_EQ(ThrownMessage<EGridLabelError>([] { ParseGridLabel(GetParam().Text); }),
            "--label " + std::string(GetParam().Text) +
                ": expected X,Y=E,N (pixel, then map coordinates)");
}

INSTANTIATE_TEST_SUITE_P(Labels, GridLabelRefusalTest, testing::ValuesIn(kBadLabelCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TNumberCase {
  const char* Name;
  const char* Text;
  // Empty for a text that is no number: ParseGridNumber reports a refusal through its result,
  // where ParseGridLabel throws.
  std::optional<double> Value;
};

const TNumberCase kNumberCases[] = {
    {"Whole", "431000", 431000},
    {"Decimal", "15.25", 15.25},
    {"Plus", "+2", 2},
    {"Minus", "-0.5", -0.5},
    {"Exponent", "2.5e3", 2500},
    {"Empty", "", std::nullopt},
    {"SignAlone", "+", std::nullopt},
    {"LeadingSpace", " 1", std::nullopt},
    {"TwoPoints", "1.5.2", std::nullopt},
    {"Comma", "1,5", std::nullopt},
    {"Infinity", "inf", std::nullopt},
};

class GridNumberTest : public testing::TestWithParam<TNumberCase> {};

// Comparing the optionals checks both directions at once: a refused number fails the rows with a
// value, and a number read from only the start of the text, such as 1.5 from "1.5.2", fails the
// rows without one.
TEST_P(GridNumberTest, ReadsDecimalNumbersOnly) {
  EXPECT_EQ(ParseGridNumber(GetParam().Text), GetParam().Value);
}

// The row names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Numbers, GridNumberTest, testing::ValuesIn(kNumberCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
