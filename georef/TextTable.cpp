/*
 * Reads a small comma-separated text file into numbered lines and turns the fields of one line at
 * a time into checked values. ReadTextLines supplies the lines; a TTextTable is built from the
 * header line, and Select then loads each data line before its fields are read. Columns are looked
 * up once by name and used as indices into the selected line. Bad input ends in FailAt, which
 * throws with the file name and, where known, the line.
 */
#include "TextTable.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ControlPointFiles.h"

namespace {

std::string Trim(const std::string& Text) {
  const size_t First = Text.find_first_not_of(" \t");
  if (First == std::string::npos) return {};
  return Text.substr(First, Text.find_last_not_of(" \t") - First + 1);
}

std::string Lower(std::string Text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative char values,
  // which bytes above 127 can be.
  std::transform(Text.begin(), Text.end(), Text.begin(),
                 [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
  return Text;
}

// Splits one line at its commas; a field may be quoted, with "" standing for one quote.
// Returns false on an unterminated quote or text after a closing quote.
bool SplitFields(const std::string& Line, std::vector<std::string>& Fields) {
  Fields.clear();
  size_t I = 0;
  while (true) {
    while (I < Line.size() && (Line[I] == ' ' || Line[I] == '\t')) ++I;
    std::string Field;
    if (I < Line.size() && Line[I] == '"') {
      ++I;
      while (true) {
        if (I >= Line.size()) return false;
        if (Line[I] == '"') {
          // A doubled quote adds one quote and stays inside the field, so "a""b" yields a"b; a
          // single one closes it.
          if (I + 1 < Line.size() && Line[I + 1] == '"') {
            Field += '"';
            I += 2;
            continue;
          }
          ++I;
          break;
        }
        Field += Line[I++];
      }
      while (I < Line.size() && (Line[I] == ' ' || Line[I] == '\t')) ++I;
      if (I < Line.size() && Line[I] != ',') return false;
    } else {
      const size_t End = std::min(Line.find(',', I), Line.size());
      // Only unquoted fields are trimmed; spaces inside quotes are kept.
      Field = Trim(Line.substr(I, End - I));
      I = End;
    }
    Fields.push_back(Field);
    // Testing for the end before skipping the comma makes a trailing comma count: "a," gives two
    // fields, the second empty.
    if (I >= Line.size()) return true;
    ++I;  // the comma
  }
}

}  // namespace

void FailAt(const std::string& FileName, int32_t Line, const std::string& Message) {
  if (Line == 0) throw EControlPointFileError(FileName + ": " + Message);
  throw EControlPointFileError(FileName + ":" + std::to_string(Line) + ": " + Message);
}

std::vector<TTextLine> ReadTextLines(const std::string& FileName) {
  std::error_code Error;
  if (!std::filesystem::is_regular_file(FileName, Error)) FailAt(FileName, 0, "no such file");
  const uintmax_t Size = std::filesystem::file_size(FileName, Error);
  // Must come before the size test, since file_size returns the largest uintmax_t on failure and
  // would be reported as too large.
  if (Error) FailAt(FileName, 0, "cannot read the file");
  if (Size > kMaxControlPointFileBytes)
    FailAt(FileName, 0, "the file is too large for a control-point list");
  std::ifstream File(FileName, std::ios::binary);
  if (!File) FailAt(FileName, 0, "cannot open the file");
  std::ostringstream Content;
  Content << File.rdbuf();
  if (File.bad()) FailAt(FileName, 0, "cannot read the file");
  std::string Text = Content.str();
  // Left in place, the mark would become part of the first header name and Column would not find
  // it.
  if (Text.starts_with("\xEF\xBB\xBF")) Text.erase(0, 3);
  if (Text.find('\0') != std::string::npos) FailAt(FileName, 0, "not a text file");

  std::vector<TTextLine> Lines;
  std::istringstream Stream(Text);
  std::string Line;
  // Number also advances over blank lines, so messages match the line numbers an editor shows.
  for (int32_t Number = 1; std::getline(Stream, Line); ++Number) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (!Trim(Line).empty()) Lines.push_back({Number, Line});
  }
  return Lines;
}

TTextTable::TTextTable(std::string FileName, const TTextLine& Header)
    : FFileName(std::move(FileName)), FHeaderLine(Header.Number) {
  if (!SplitFields(Header.Text, FHeader)) FailAt(FFileName, FHeaderLine, "unreadable header");
  for (std::string& Name : FHeader) Name = Lower(Name);
}

void TTextTable::Select(const TTextLine& Line) {
  // Set before splitting so that Fail names this line, not the previously selected one.
  FLine = Line.Number;
  if (!SplitFields(Line.Text, FFields)) Fail("unterminated or misplaced quote");
  // Equal counts keep every index returned by Column valid for Field.
  if (FFields.size() != FHeader.size())
    Fail(std::to_string(FFields.size()) + " fields where the header has " +
         std::to_string(FHeader.size()));
}

std::optional<size_t> TTextTable::Column(std::initializer_list<const char*> Names) const {
  // The order of Names decides, not the order in the header; if a header name is repeated, its
  // leftmost column is taken.
  for (const char* Name : Names) {
    const auto Found = std::find(FHeader.begin(), FHeader.end(), Lower(Name));
    if (Found != FHeader.end()) return static_cast<size_t>(Found - FHeader.begin());
  }
  return std::nullopt;
}

size_t TTextTable::RequireColumn(std::initializer_list<const char*> Names) const {
  const std::optional<size_t> Found = Column(Names);
  if (!Found)
    FailAt(FFileName, FHeaderLine, std::string("the header has no column ") + *Names.begin());
  return *Found;
}

std::optional<double> TTextTable::OptionalNumber(size_t Column, const char* What) const {
  const std::string& Text = Field(Column);
  if (Text.empty()) return std::nullopt;
  // std::from_chars does not accept a leading plus, so "+12.5" is parsed from the 1.
  const char* Begin = Text.data() + (Text[0] == '+' ? 1 : 0);
  double Value = 0;
  const auto [End, Error] = std::from_chars(Begin, Text.data() + Text.size(), Value);
  // The End test refuses trailing text such as "12x"; isfinite refuses "inf" and "nan", which
  // from_chars parses.
  if (Error != std::errc() || End != Text.data() + Text.size() || !std::isfinite(Value))
    Fail(std::string("bad ") + What + " \"" + Text + "\"");
  return Value;
}

double TTextTable::Number(size_t Column, const char* What) const {
  const std::optional<double> Value = OptionalNumber(Column, What);
  if (!Value) Fail(std::string("missing ") + What);
  return *Value;
}

bool TTextTable::Flag(size_t Column, const char* What) const {
  const std::string Text = Lower(Field(Column));
  if (Text == "1" || Text == "true") return true;
  if (Text == "0" || Text == "false") return false;
  Fail(std::string("bad ") + What + " \"" + Field(Column) + "\" (1 or 0)");
}

int32_t TTextTable::PositiveInteger(size_t Column, const char* What) const {
  const std::string& Text = Field(Column);
  int32_t Value = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  // An empty field, "0", "-3", "+3", "2.5" and values above INT32_MAX all fail here.
  if (Error != std::errc() || End != Text.data() + Text.size() || Value <= 0)
    Fail(std::string("bad ") + What + " \"" + Text + "\"");
  return Value;
}

void TTextTable::Fail(const std::string& Message) const {
  FailAt(FFileName, FLine, Message);
}
