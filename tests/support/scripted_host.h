// The machine's host in a test: each call the machine makes of its host is
// written down and runs what the test scripted for it (steps at the waits, a
// hook per call), so one double serves a recorder, a typist and a caller.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/host_link.h"

namespace varn::test {

class ScriptedHost : public HostLink {
 public:
  // Every call in order when recordCalls is on (a long run polls millions of
  // times): 'f' Flush, 'p' Poll (and TakeInput), 'w' Wait, 'i' Idle.
  bool recordCalls = false;
  std::string calls;
  // The state of each idle call, in order (when recordCalls is on).
  std::vector<IdleState> idles;
  // What the program logged, one line each ending "\n".
  std::string log;

  // Hooks at each call; an unset one does nothing (onIdle unset: an idle
  // call is a Wait, as on a host that cannot tell what the program waits for).
  std::function<void()> onFlush, onPoll;
  std::function<void(int maxMs)> onWait;
  std::function<void(const IdleState&)> onIdle;
  std::function<void(std::string_view)> onLogLine;

  // Steps run one at each Wait, after onWait; with none left, outOfSteps runs
  // (unset: the wait is only a wait).
  void AtWait(std::function<void()> step) { steps_.push_back(std::move(step)); }
  std::function<void()> outOfSteps;
  std::size_t StepsLeft() const { return steps_.size(); }

  void Flush() override;
  void Poll() override;
  void Wait(int maxMs) override;
  void LogLine(std::string_view line) override;
  void Idle(const IdleState& state) override;
  // What LookedJustNow() answers: true stands for a host that looked for
  // input a moment ago and would not look again yet.
  bool lookedJustNow = false;
  bool LookedJustNow() override { return lookedJustNow; }

 private:
  std::deque<std::function<void()>> steps_;
};

}  // namespace varn::test
