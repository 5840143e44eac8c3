/*
 * Checks how saving copes with a file size limit, and gathers sample image files from the source
 * tree.
 */
#include "FileFaults.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "TempDir.h"

bool ThrowsUnderFileSizeLimit(const std::function<void()>& Save, uint64_t LimitBytes) {
  // The limit applies to a whole process, so a child takes it and the test process keeps its own.
  const pid_t Child = ::fork();
  if (Child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit Limit{LimitBytes, LimitBytes};
    ::setrlimit(RLIMIT_FSIZE, &Limit);
    try {
      Save();
    } catch (...) {
      ::_exit(0);
    }
    ::_exit(1);
  }
  int Status = 0;
  ::waitpid(Child, &Status, 0);
  // A child ended by a signal counts as false, like one whose Save returned.
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> Files;
  for (const char* Folder :
       {"/tests/data/bmpsuite", "/fuzz/corpus/bmp", "/fuzz/corpus/jpeg", "/fuzz/corpus/gif"})
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(SourceDir() + Folder))
      if (Entry.is_regular_file() && Entry.path().extension() != ".txt")
        Files.push_back(Entry.path().string());
  return Files;
}
