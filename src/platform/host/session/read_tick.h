// The one-descriptor sleep: a blocking read(2) of the caller's line, bounded
// by an interval tick of the process (SIGALRM from setitimer) and cut short by
// any signal that asks the program to end (its handler has no SA_RESTART). An
// idle node then costs what `cat` costs: a read that brings the key and the
// write of the answer, with no poll(2) before each read.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace varn::host {

// read(2) of fd, with a tick at most tickMs away (the timer is armed, or put
// off while reads keep coming): -1 with EINTR when the tick or another signal
// came first. The
// tick's handler does nothing but interrupt, so a tick that comes while the
// program is busy costs one EINTR to whatever wait it was in (every wait of
// the program already takes EINTR, for SIGTERM's sake).
ssize_t ReadUntilTick(int fd, void* buffer, std::size_t count, int tickMs);

// Disarms the tick and gives SIGALRM back its earlier action (a session that
// ends, a test that is done).
void StopReadTick();

}  // namespace varn::host
