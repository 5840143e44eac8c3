// The benchmark scan the load benchmarks share: a 10000 by 10000 drawing of lines, and the folder
// their files are written into on a first run (FCP_BENCH_IMAGES, default /tmp/fcp-bench).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>

inline constexpr uint32_t kSide = 10000;

inline std::string BenchImage(const std::string& Name) {
  const char* Folder = std::getenv("FCP_BENCH_IMAGES");
  const std::string Path = Folder ? Folder : "/tmp/fcp-bench";
  ::mkdir(Path.c_str(), 0755);
  return Path + "/" + Name;
}

inline bool Exists(const std::string& Name) {
  struct stat Info {};
  return ::stat(Name.c_str(), &Info) == 0;
}

inline bool IsLine(uint32_t X, uint32_t Y) {
  return X % 97 < 2 || Y % 89 < 3 || (X + Y) % 211 == 0;
}

// A gray scan: dark lines on a background that brightens to the right, with a little grain.
inline uint8_t ScanLevel(uint32_t X, uint32_t Y) {
  const uint32_t Background = 180 + X * 60 / kSide + ((X * 7 + Y * 13) % 5);
  return static_cast<uint8_t>(IsLine(X, Y) ? Background - 150 : Background);
}
