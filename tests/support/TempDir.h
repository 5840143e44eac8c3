// A fresh folder under the system's temporary folder, removed with everything in it on
// destruction.
#pragma once

#include <string>

class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::string& Path() const { return FPath; }
  // Path of a file named Name inside the folder.
  std::string File(const std::string& Name) const { return FPath + "/" + Name; }

 private:
  std::string FPath;
};

// The source tree's root, from FCP_SOURCE_DIR (set by ctest), else the current folder.
std::string SourceDir();

// The whole content of a file, or an empty string when it cannot be read.
std::string ReadFileBytes(const std::string& FileName);
void WriteFileBytes(const std::string& FileName, const std::string& Bytes);
