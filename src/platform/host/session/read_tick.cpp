#include "platform/host/session/read_tick.h"

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <cstdint>

namespace varn::host {

namespace {

struct Tick {
  int periodMs = 0;  // 0: not armed
  std::int64_t armedAtMs = 0;  // the tick falls every periodMs from here
  struct sigaction previous {};
};

Tick& TheTick() {
  static Tick tick;
  return tick;
}

void OnTick(int) {}  // its work is the EINTR it leaves behind

itimerval Every(int ms) {
  const timeval period{ms / 1000, (ms % 1000) * 1000};
  return itimerval{period, period};
}

std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The tick is put off while reads keep coming: a read less than half a period
// before the next tick starts the period again, so a node that is typed at
// wakes for its keys only, like a poll's timeout counted from each wait, and
// sets the timer once every half period at most. The timer repeats, so a tick
// that falls just before a read begins (and interrupts nothing) is followed by
// the next one a period later: every read stays bounded.
bool Arm(int ms) {
  Tick& t = TheTick();
  const std::int64_t now = NowMs();
  if (t.periodMs == ms) {
    const std::int64_t intoPeriod = (now - t.armedAtMs) % ms;
    if (intoPeriod >= 0 && ms - intoPeriod >= ms / 2) return true;
  }
  if (t.periodMs == 0) {
    struct sigaction tick {};
    tick.sa_handler = &OnTick;
    sigemptyset(&tick.sa_mask);
    tick.sa_flags = 0;  // no SA_RESTART: the read it cuts short returns EINTR
    if (::sigaction(SIGALRM, &tick, &t.previous) != 0) return false;
    // A mask inherited from whoever started us may hold SIGALRM back, and the
    // read would then wait for a key however long that takes.
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    if (::sigprocmask(SIG_UNBLOCK, &alarm, nullptr) != 0) {
      ::sigaction(SIGALRM, &t.previous, nullptr);
      return false;
    }
  }
  const itimerval every = Every(ms);
  if (::setitimer(ITIMER_REAL, &every, nullptr) != 0) {
    if (t.periodMs == 0) ::sigaction(SIGALRM, &t.previous, nullptr);
    else StopReadTick();
    return false;
  }
  t.periodMs = ms;
  t.armedAtMs = now;
  return true;
}

}  // namespace

ssize_t ReadUntilTick(int fd, void* buffer, std::size_t count, int tickMs) {
  if (tickMs <= 0 || !Arm(tickMs)) {
    errno = ENOSYS;  // no bound to sleep with: the caller polls
    return -1;
  }
  return ::read(fd, buffer, count);
}

void StopReadTick() {
  Tick& t = TheTick();
  if (t.periodMs == 0) return;
  const itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &t.previous, nullptr);
  t.periodMs = 0;
}

}  // namespace varn::host
