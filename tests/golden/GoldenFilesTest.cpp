#include <gtest/gtest.h>

#include <filesystem>

#include "GoldenFiles.h"
#include "KavroGraph.h"
#include "TempDir.h"

namespace {

// Every golden file written afresh equals its kept copy byte for byte, and no kept copy is left
// without a case (a renamed or dropped case would otherwise go unnoticed).
TEST(GoldenFilesTest, ProcessingResultsMatchTheKeptCopies) {
  TBitmap Sample;
  ASSERT_TRUE(LoadImageFile(SourceDir() + "/" + kGoldenSample, Sample));
  TTempDir Dir;
  const std::vector<std::string> Names = WriteGoldenFiles(Sample, Dir.Path());
  const std::string Kept = SourceDir() + "/" + kGoldenFolder;
  for (const std::string& Name : Names) {
    const std::string Expected = ReadFileBytes(Kept + "/" + Name);
    ASSERT_FALSE(Expected.empty()) << Name << " is not kept; run scripts/regenerate-golden.sh";
    EXPECT_TRUE(ReadFileBytes(Dir.File(Name)) == Expected) << Name << " differs from its kept copy";
  }
  size_t KeptCount = 0;
  for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator(Kept)) ++KeptCount;
  EXPECT_EQ(KeptCount, Names.size());
}

}  // namespace
