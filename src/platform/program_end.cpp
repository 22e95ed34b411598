#include "platform/program_end.h"

#include <cstdio>

namespace varn {

void EndProgram(int exitCode) { throw ProgramEnd{exitCode}; }

RuntimeError::RuntimeError(std::string file, std::string failure)
    : std::runtime_error(file + ": " + failure), file_(std::move(file)), failure_(std::move(failure)) {}

void RaiseRuntimeError(std::string file, std::string failure) {
  throw RuntimeError(std::move(file), std::move(failure));
}

namespace {
void Report(const RuntimeError& error) {
  std::fprintf(stderr, "Runtime error: %s: %s\n", error.File().c_str(), error.Failure().c_str());
}
// A failure no part expected (a bug): reported like a run-time error, so the
// exit procedures still run and the port and the terminal are given back.
void ReportUnexpected(const std::exception& error) {
  std::fprintf(stderr, "Runtime error: %s\n", error.what());
}
}  // namespace

int ExitProcedures::RunAll(int exitCode) {
  while (!procedures_.empty()) {
    Procedure procedure = std::move(procedures_.back());
    procedures_.pop_back();
    try {
      procedure();
    } catch (const ProgramEnd&) {
    } catch (const RuntimeError& error) {
      Report(error);
      exitCode = RuntimeError::kExitCode;
    } catch (const std::exception& error) {
      ReportUnexpected(error);
      exitCode = RuntimeError::kExitCode;
    }
  }
  return exitCode;
}

int RunProgram(ExitProcedures& exits, const std::function<void()>& body) {
  int exitCode = 0;
  try {
    body();
  } catch (const ProgramEnd& end) {
    exitCode = end.exitCode;
  } catch (const RuntimeError& error) {
    Report(error);
    exitCode = RuntimeError::kExitCode;
  } catch (const std::exception& error) {
    ReportUnexpected(error);
    exitCode = RuntimeError::kExitCode;
  }
  return exits.RunAll(exitCode);
}

}  // namespace varn
