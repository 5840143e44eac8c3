// Fuzz target: LoadImageFile on the input's bytes saved under the extension FUZZ_EXTENSION.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "KavroGraph.h"

namespace {

std::string ScratchFile() {
  const char* Folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(Folder) + "/fcp-fuzz-" + std::to_string(::getpid()) + FUZZ_EXTENSION;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const std::string Name = ScratchFile();
  FILE* File = std::fopen(Name.c_str(), "wb");
  if (!File) return 0;
  std::fwrite(Data, 1, Size, File);
  std::fclose(File);
  TBitmap Bitmap;
  try {
    LoadImageFile(Name, Bitmap);
  } catch (const std::exception&) {
    // Refusing the file is the expected outcome for most inputs.
  }
  std::remove(Name.c_str());
  return 0;
}
