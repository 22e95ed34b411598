#include "platform/host/host_session.h"

#include "platform/host/cp437.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/host/signals.h"
#include "platform/program_end.h"

namespace varn::host {

void HostSession::Add(HostEndpoint* endpoint) { endpoints_.push_back(endpoint); }

void HostSession::Remove(HostEndpoint* endpoint) {
  endpoints_.erase(std::remove(endpoints_.begin(), endpoints_.end(), endpoint), endpoints_.end());
}

void HostSession::Flush() {
  // Copy: an endpoint may remove itself (a watcher that went away).
  const auto endpoints = endpoints_;
  for (HostEndpoint* e : endpoints) e->Flush();
}

void HostSession::Poll() {
  const std::int64_t now = sys_.MonotonicMs();
  if (now - lastPollMs_ < kPollIntervalMs) return;
  Flush();  // output always leaves before we look for input
  PollOnce(0);
}

void HostSession::Wait(int maxMs) {
  Flush();
  PollOnce(maxMs);
}

void HostSession::CheckTermination() {
  if (terminationHandled_ || (!terminationRequested_ && TerminationSignal() == 0)) return;
  // Once only: the ending's own exit procedures poll too, and must not be cut short.
  terminationHandled_ = true;
  if (terminationHandler_) {
    terminationHandler_();
  } else {
    EndProgram(0);
  }
}

void HostSession::PollOnce(int timeoutMs) {
  CheckTermination();
  lastPollMs_ = sys_.MonotonicMs();
  const auto endpoints = endpoints_;
  std::vector<pollfd> fds;
  std::vector<HostEndpoint*> owners;
  for (HostEndpoint* e : endpoints) {
    if (e->PollFd() >= 0) {
      fds.push_back(pollfd{e->PollFd(), e->PollEvents(), 0});
      owners.push_back(e);
    }
  }
  if (fds.empty()) {
    if (timeoutMs > 0) sys_.SleepMs(timeoutMs);
  } else {
    const int n = sys_.Poll(fds.data(), fds.size(), timeoutMs);
    if (n > 0) {
      for (std::size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents != 0) owners[i]->OnReady(fds[i].revents);
    }
  }
  for (HostEndpoint* e : endpoints) e->Tick();
  CheckTermination();  // a signal that cut the wait short
}

void HostSession::LogLine(std::string_view line) {
  if (!logToStderr_) return;
  // The door log is read on a Linux terminal or in a UTF-8 file: CP437 text
  // (box corners, accented names) goes there as its glyphs; controls as glyphs
  // too, so a BEL in a message cannot act on the sysop's terminal.
  std::string text;
  for (char c : line) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x20 && byte < 0x7F) text.push_back(c);
    else text.append(Cp437ToUtf8(byte));
  }
  text.push_back('\n');
  WriteAll(sys_, 2, text.data(), text.size());
}

std::optional<std::string> FindHostOption(const std::vector<std::string>& args, std::string_view name) {
  for (const std::string& arg : args) {
    if (arg.size() < 2 + name.size() || arg.compare(0, 2, "--") != 0) continue;
    if (arg.compare(2, name.size(), name) != 0) continue;
    if (arg.size() == 2 + name.size()) return std::string();
    if (arg[2 + name.size()] == '=') return arg.substr(3 + name.size());
  }
  return std::nullopt;
}

}  // namespace varn::host
