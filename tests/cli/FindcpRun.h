// Runs the findcp executable in a child process and collects what it printed.
#pragma once

#include <string>
#include <vector>

struct TRun {
  int Status = -1;  // exit status, -1 when it did not exit normally
  std::string Out;
  std::string Err;
};

TRun RunFindcp(const std::vector<std::string>& Args);
