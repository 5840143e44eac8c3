#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "GoldenFiles.h"
#include "TempDir.h"

namespace {

// Where Now first departs from Kept, for the failure message: the line number with both
// versions of the line, or which one ends first.
std::string FirstDifference(const std::string& Kept, const std::string& Now) {
  std::istringstream KeptLines(Kept);
  std::istringstream NowLines(Now);
  std::string KeptLine;
  std::string NowLine;
  for (int Line = 1;; ++Line) {
    const bool HasKept = static_cast<bool>(std::getline(KeptLines, KeptLine));
    const bool HasNow = static_cast<bool>(std::getline(NowLines, NowLine));
    if (!HasKept && !HasNow) return "the end of the last line";
    if (HasKept != HasNow || KeptLine != NowLine)
      return "line " + std::to_string(Line) + ":\n  kept: " + (HasKept ? KeptLine : "(no line)") +
             "\n  now:  " + (HasNow ? NowLine : "(no line)");
  }
}

// Every golden file written afresh equals its kept copy byte for byte, and every kept copy
// belongs to a case (a renamed or dropped case would otherwise go unnoticed).
TEST(GoldenFilesTest, ProcessingResultsMatchTheKeptCopies) {
  TTempDir Dir;
  const std::vector<std::string> Names = WriteGoldenFiles(SourceDir(), Dir.Path());
  const std::string Kept = SourceDir() + "/" + kGoldenFolder;
  for (const std::string& Name : Names) {
    if (!std::filesystem::exists(Kept + "/" + Name)) {
      ADD_FAILURE() << Name << " is not kept; run scripts/regenerate-golden.sh";
      continue;
    }
    const std::string Expected = ReadFileBytes(Kept + "/" + Name);
    const std::string Actual = ReadFileBytes(Dir.File(Name));
    EXPECT_TRUE(Actual == Expected)
        << Name << " differs from its kept copy at " << FirstDifference(Expected, Actual)
        << "\nIf the change is meant, run scripts/regenerate-golden.sh and review the diff.";
  }
  for (const auto& Entry : std::filesystem::directory_iterator(Kept)) {
    const std::string Name = Entry.path().filename().string();
    EXPECT_TRUE(std::ranges::find(Names, Name) != Names.end())
        << Name << " is kept but no case writes it";
  }
}

}  // namespace
