/*
 * Makes and removes temporary folders, finds the source tree and moves whole files as raw bytes.
 */
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

TTempDir::TTempDir() {
  std::string Template = (std::filesystem::temp_directory_path() / "fcp-test-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> Buffer(Template.begin(), Template.end());
  Buffer.push_back('\0');
  if (!::mkdtemp(Buffer.data())) throw std::runtime_error("cannot make a temporary folder");
  FPath = Buffer.data();
}

TTempDir::~TTempDir() {
  std::error_code Ignored;
  // A test may have taken away its own rights to the folder; they come back before the removal.
  // Error codes keep the destructor from throwing.
  std::filesystem::permissions(FPath, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, Ignored);
  std::filesystem::remove_all(FPath, Ignored);
}

std::string SourceDir() {
  const char* Dir = std::getenv("FCP_SOURCE_DIR");
  return Dir ? Dir : ".";
}

std::string ReadFileBytes(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  std::ostringstream Out;
  Out << In.rdbuf();
  return Out.str();
}

void WriteFileBytes(const std::string& FileName, const std::string& Bytes) {
  std::ofstream Out(FileName, std::ios::binary);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}
