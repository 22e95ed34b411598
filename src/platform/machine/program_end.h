// One way out of a program: every end, chosen or forced, unwinds to main as a
// ProgramEnd, and the installed exit procedures run once each, newest first.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace varn {

struct ProgramEnd {
  int exitCode = 0;
};

// Ends the program with the exit code: unwinds to main (or to a test).
[[noreturn]] void EndProgram(int exitCode = 0);

// A file error after a successful open: names the file and the failure.
// main prints it on stderr, never to the caller, and exits non-zero.
class RuntimeError : public std::runtime_error {
 public:
  static constexpr int kExitCode = 2;
  RuntimeError(std::string file, std::string failure);
  const std::string& File() const { return file_; }
  const std::string& Failure() const { return failure_; }

 private:
  std::string file_;
  std::string failure_;
};

[[noreturn]] void RaiseRuntimeError(std::string file, std::string failure);

class ExitProcedures {
 public:
  using Procedure = std::function<void()>;
  void Install(Procedure procedure) { procedures_.push_back(std::move(procedure)); }
  // Runs each procedure once, newest first. A procedure that itself ends the
  // program (a carrier loss while draining, say) ends only its own part.
  // Returns the exit code to use: the given one, unless a procedure raised a
  // run-time error.
  int RunAll(int exitCode);
  bool Empty() const { return procedures_.empty(); }

 private:
  std::vector<Procedure> procedures_;
};

// Runs body, catching every way out, then the exit procedures; returns the
// exit code. Run-time errors are reported on stderr as "Runtime error: ...",
// and so is any other failure that reaches it (with RuntimeError's exit code),
// so the exit procedures run on that way out too.
int RunProgram(ExitProcedures& exits, const std::function<void()>& body);

}  // namespace varn
