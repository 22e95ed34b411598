/*
 * Notes a letter per call while recordCalls is on, then runs the scripted hook; Wait also takes
 * one queued step.
 */
#include "support/scripted_host.h"

namespace varn::test {

void ScriptedHost::Flush() {
  if (recordCalls) calls += 'f';
  if (onFlush) onFlush();
}

void ScriptedHost::Poll() {
  if (recordCalls) calls += 'p';
  if (onPoll) onPoll();
}

void ScriptedHost::Wait(int maxMs) {
  if (recordCalls) calls += 'w';
  if (onWait) onWait(maxMs);
  if (!steps_.empty()) {
    // Taken off the queue before it runs, so a step may itself call AtWait or Wait.
    auto step = std::move(steps_.front());
    steps_.pop_front();
    step();
  } else if (outOfSteps) {
    outOfSteps();
  }
}

void ScriptedHost::LogLine(std::string_view line) {
  log += std::string(line) + "\n";
  if (onLogLine) onLogLine(line);
}

void ScriptedHost::Idle(const IdleState& state) {
  if (recordCalls) calls += 'i';
  if (recordCalls) idles.push_back(state);
  if (onIdle) {
    onIdle(state);
  } else {
    HostLink::Idle(state);
  }
}

}  // namespace varn::test
