// A shell command run to its end for a test: its exit code and its stdout.
// For the steps a sysop types (cmake --install, cpack, dpkg, lintian), where
// the command line itself is what is being tried.
#pragma once

#include <filesystem>
#include <string>

namespace varn::test {

struct ShellResult {
  int code = -1;  // the exit status; 128 when the shell ended by a signal, -1 when it did not start
  std::string out;
};

ShellResult Shell(const std::string& command);

// A path as one shell word (single quotes; the test's own paths hold none).
inline std::string Quote(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

}  // namespace varn::test
