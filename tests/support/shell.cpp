/*
 * Runs a command through popen, collecting its stdout to end of file.
 */
#include "support/shell.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace varn::test {

ShellResult Shell(const std::string& command) {
  ShellResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer{};
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.out.append(buffer.data(), n);
  // Waits for the shell; with output left unread, it could block on a full pipe.
  const int status = ::pclose(pipe);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  return result;
}

}  // namespace varn::test
