/*
 * Forks a child whose stdout and stderr go to two temporary files, waits for it to end, then reads
 * both files back. Unlike pipes, files do not make the child wait for a reader.
 */
#include "FindcpRun.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempDir.h"

TRun RunFindcp(const std::vector<std::string>& Args) {
  TTempDir Dir;
  const std::string OutName = Dir.File("out");
  const std::string ErrName = Dir.File("err");
  const pid_t Child = ::fork();
  if (Child == 0) {
    const int Out = ::open(OutName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int Err = ::open(ErrName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(Out, 1);
    ::dup2(Err, 2);
    std::vector<char*> Argv{const_cast<char*>(FINDCP_PATH)};
    for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    ::execv(FINDCP_PATH, Argv.data());
    ::_exit(127);
  }
  int Status = 0;
  ::waitpid(Child, &Status, 0);
  // A failed execv shows up here as 127, the child's own _exit code.
  return {WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, ReadFileBytes(OutName),
          ReadFileBytes(ErrName)};
}
