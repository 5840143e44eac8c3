/*
 * Runs shell commands for tests and reports their output or whether a program exists.
 */
#include "CommandCapture.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

TCommandCapture Capture(const std::string& Command) {
  FILE* Pipe = ::popen(Command.c_str(), "r");
  if (Pipe == nullptr) return {};
  TCommandCapture Result;
  char Buffer[4096];
  // Reading until fread returns 0 empties the pipe before pclose waits, so long output cannot
  // stall the command.
  while (const size_t Count = std::fread(Buffer, 1, sizeof Buffer, Pipe))
    Result.Out.append(Buffer, Count);
  const int Status = ::pclose(Pipe);
  Result.Status = Status != -1 && WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  return Result;
}

bool HaveProgram(const std::string& Program) {
  return std::system(("command -v '" + Program + "' >/dev/null 2>&1").c_str()) == 0;
}
