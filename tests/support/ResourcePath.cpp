/*
 * Joins resource names onto SourceDir() without checking that the files exist.
 */
#include "ResourcePath.h"

#include "TempDir.h"

std::string ResourcePath(const std::string& Name) {
  return SourceDir() + "/resources/" + Name;
}

std::string SamplePath() {
  return ResourcePath("sample.bmp");
}
