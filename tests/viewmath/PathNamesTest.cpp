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

}  // namespace
