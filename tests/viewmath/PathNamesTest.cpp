/*
 * Table-driven checks of splitting a path into folder and file name and of replacing a file name's
 * extension. Each row holds an input path and the exact text expected back, for both slash styles
 * and drive prefixes.
 */
#include <gtest/gtest.h>

#include "PathNames.h"

namespace {

struct TPathCase {
  const char* Name;
  const char* Path;
  const char* Folder;
  const char* File;
};

class PathTest : public testing::TestWithParam<TPathCase> {};

TEST_P(PathTest, SplitsFolderAndFileName) {
  EXPECT_EQ(FolderOf(GetParam().Path), GetParam().Folder);
  EXPECT_EQ(FileNameOf(GetParam().Path), GetParam().File);
}

// A single delimiter before the file name is dropped from the folder, but a root keeps its own
// ("/" and "C:\"), and so does a doubled slash. A drive colon also ends the folder part, as in
// "C:a.bmp".
INSTANTIATE_TEST_SUITE_P(
    Paths, PathTest,
    testing::Values(TPathCase{"FileInFolder", "/img/a.bmp", "/img", "a.bmp"},
                    TPathCase{"FileInRoot", "/a.bmp", "/", "a.bmp"},
                    TPathCase{"FileInDriveRoot", "C:\\a.bmp", "C:\\", "a.bmp"},
                    TPathCase{"DriveRelative", "C:a.bmp", "C:", "a.bmp"},
                    TPathCase{"FileInDriveFolder", "C:\\dir\\a.bmp", "C:\\dir", "a.bmp"},
                    TPathCase{"NoDelimiter", "Image1.bmp", "", "Image1.bmp"},
                    TPathCase{"DoubledSlash", "dir//a.bmp", "dir//", "a.bmp"},
                    TPathCase{"FolderOnly", "/img/", "/img", ""}, TPathCase{"Empty", "", "", ""}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct TExtensionCase {
  const char* Name;
  const char* Path;
  const char* Changed;
};

class ChangeFileExtTest : public testing::TestWithParam<TExtensionCase> {};

TEST_P(ChangeFileExtTest, ReplacesTheExtensionOfTheFileName) {
  EXPECT_EQ(ChangeFileExt(GetParam().Path, ".points"), GetParam().Changed);
}

// Only the last dot of the file name counts, and not when it is the name's first character, so
// ".scan" gains an extension rather than losing its name. An empty path stays empty.
INSTANTIATE_TEST_SUITE_P(
    Paths, ChangeFileExtTest,
    testing::Values(TExtensionCase{"FileInFolder", "/img/a.bmp", "/img/a.points"},
                    TExtensionCase{"TwoDots", "/img/a.b.tif", "/img/a.b.points"},
                    TExtensionCase{"NoExtension", "/img/scan", "/img/scan.points"},
                    TExtensionCase{"DotInFolderOnly", "/img.v2/scan", "/img.v2/scan.points"},
                    TExtensionCase{"LeadingDot", "/img/.scan", "/img/.scan.points"},
                    TExtensionCase{"NoFolder", "Image1.bmp", "Image1.points"},
                    TExtensionCase{"Empty", "", ""}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
