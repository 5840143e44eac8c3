// Runs a fuzz target over files and folders of inputs, for builds without libFuzzer.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

// Defined by the fuzz target this main is linked with.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

namespace {

void RunFile(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  const std::vector<uint8_t> Bytes{std::istreambuf_iterator<char>(In), {}};
  // The result is not looked at: a target reports a failure by ending the process, which also
  // stops the replay at that input.
  LLVMFuzzerTestOneInput(Bytes.data(), Bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  size_t Count = 0;
  for (int I = 1; I < argc; ++I) {
    const std::filesystem::path Path(argv[I]);
    if (std::filesystem::is_directory(Path)) {
      for (const auto& Entry : std::filesystem::recursive_directory_iterator(Path))
        if (Entry.is_regular_file()) {
          RunFile(Entry.path());
          ++Count;
        }
    } else {
      // A path that is not a folder counts as one input, without the regular-file test used inside
      // folders.
      RunFile(Path);
      ++Count;
    }
  }
  std::cout << "replayed " << Count << " inputs\n";
  // Replaying nothing is a failure, so an empty input folder does not pass as a successful run.
  return Count > 0 ? 0 : 1;
}
