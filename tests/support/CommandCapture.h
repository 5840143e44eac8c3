// Running a shell command from a test and reading what it printed, to check our files with
// other programs.
#pragma once

#include <string>

struct TCommandCapture {
  int Status = -1;  // exit status, -1 when the command could not start or did not exit normally
  std::string Out;  // standard output
};

// Runs Command through the shell (popen) and collects its standard output. Standard error goes
// where Command sends it: append " 2>&1" to capture it too, " 2>/dev/null" to drop it.
TCommandCapture Capture(const std::string& Command);

// True when the shell finds Program on the path.
bool HaveProgram(const std::string& Program);
