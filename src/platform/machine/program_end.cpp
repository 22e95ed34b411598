#include "platform/machine/program_end.h"

#include "platform/dos/files.h"

#include <cstdio>
#include <optional>

namespace varn {

void EndProgram(int exitCode) { throw ProgramEnd{exitCode}; }

RuntimeError::RuntimeError(std::string file, std::string failure)
    : std::runtime_error(ShownPath(file) + ": " + failure), file_(ShownPath(file)), failure_(std::move(failure)) {}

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

// How a piece of the program ended: through EndProgram (with its code), by a
// failure (already reported on stderr), or by returning.
struct Outcome {
  std::optional<int> endCode;
  bool failed = false;
};

Outcome RunReported(const std::function<void()>& piece) {
  try {
    piece();
  } catch (const ProgramEnd& end) {
    return {end.exitCode, false};
  } catch (const RuntimeError& error) {
    Report(error);
    return {std::nullopt, true};
  } catch (const std::exception& error) {
    ReportUnexpected(error);
    return {std::nullopt, true};
  }
  return {};
}

}  // namespace

int ExitProcedures::RunAll(int exitCode) {
  while (!procedures_.empty()) {
    Procedure procedure = std::move(procedures_.back());
    procedures_.pop_back();
    // A procedure that ends the program (a carrier loss while draining) ends
    // only its own part; a failure makes the run's exit code a failure's.
    if (RunReported(procedure).failed) exitCode = RuntimeError::kExitCode;
  }
  return exitCode;
}

int RunProgram(ExitProcedures& exits, const std::function<void()>& body) {
  const Outcome outcome = RunReported(body);
  return exits.RunAll(outcome.failed ? RuntimeError::kExitCode : outcome.endCode.value_or(0));
}

}  // namespace varn
