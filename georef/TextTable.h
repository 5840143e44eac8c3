// Reading the comma-separated text of the control-point files: lines with their numbers,
// fields (optionally quoted), header columns by name and numbers, with errors that name the
// file and line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

struct TTextLine {
  int32_t Number;  // 1-based
  std::string Text;
};

// The lines of FileName without their line ends and without a leading byte-order mark; blank
// lines are dropped. Throws EControlPointFileError when the file cannot be read or exceeds
// kMaxControlPointFileBytes.
std::vector<TTextLine> ReadTextLines(const std::string& FileName);

class TTextTable {
 public:
  TTextTable(std::string FileName, const TTextLine& Header);

  // Splits Line into its fields, which must be as many as the header's.
  void Select(const TTextLine& Line);

  // The column of the first of Names the header has (case-insensitive), or nothing.
  std::optional<size_t> Column(std::initializer_list<const char*> Names) const;
  // The same, throwing an error on the header line when it is missing.
  size_t RequireColumn(std::initializer_list<const char*> Names) const;

  // The selected line's field, trimmed of spaces.
  const std::string& Field(size_t Column) const { return FFields.at(Column); }
  double Number(size_t Column, const char* What) const;
  std::optional<double> OptionalNumber(size_t Column, const char* What) const;
  bool Flag(size_t Column, const char* What) const;
  int32_t PositiveInteger(size_t Column, const char* What) const;

  // Throws EControlPointFileError "FILE:LINE: Message" for the selected line.
  [[noreturn]] void Fail(const std::string& Message) const;

 private:
  std::string FFileName;
  std::vector<std::string> FHeader;
  int32_t FHeaderLine;
  int32_t FLine = 0;
  std::vector<std::string> FFields;
};

// Throws EControlPointFileError "FILE:LINE: Message" (or "FILE: Message" when Line is 0).
[[noreturn]] void FailAt(const std::string& FileName, int32_t Line, const std::string& Message);
