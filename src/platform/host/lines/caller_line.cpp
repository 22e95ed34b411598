#include "platform/host/lines/caller_line.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/devices/serial_hardware.h"
#include "platform/host/session/signals.h"
#include "platform/machine/machine.h"

namespace varn::host {

CallerLine::CallerLine(Sys& sys, int inFd, int outFd) : sys_(sys), inFd_(inFd), outFd_(outFd) {}

CallerLine::~CallerLine() {
  // Whatever the program sent last still reaches the caller.
  if (active_ && carrier_ && !out_.empty()) Flush();
  RestoreOutputFlags();
}

void CallerLine::Activate() {
  if (active_) return;
  active_ = true;
  MakeOutputNonBlocking();
  OnActivate();
}

const struct stat* CallerLine::OutputStat() {
  if (!outStatAsked_) {
    outStatAsked_ = true;
    struct stat st {};
    if (sys_.Fstat(outFd_, &st) == 0) outStat_ = st;
  }
  return outStat_ ? &*outStat_ : nullptr;
}

bool CallerLine::OutputGoesTo(int fd) {
  struct stat st {};
  const struct stat* out = OutputStat();
  return out && sys_.Fstat(fd, &st) == 0 && SameFile(st, *out);
}

void CallerLine::MakeOutputNonBlocking() {
  const struct stat* out = OutputStat();
  if (out && S_ISSOCK(out->st_mode)) {
    outIsSocket_ = true;
    return;
  }
  const int flags = sys_.Fcntl(outFd_, F_GETFL, 0);
  if (flags < 0 || (flags & O_NONBLOCK)) return;
  if (sys_.Fcntl(outFd_, F_SETFL, flags | O_NONBLOCK) != 0) return;
  savedOutFlags_ = flags;
  SetLineFlagsRestore(outFd_, flags);  // a crash puts them back too
}

void CallerLine::RestoreOutputFlags() {
  if (savedOutFlags_ < 0) return;
  ClearLineFlagsRestore();
  sys_.Fcntl(outFd_, F_SETFL, savedOutFlags_);
  savedOutFlags_ = -1;
}

void CallerLine::LoseCarrier() {
  carrier_ = false;
  out_.clear();
  NoteEvent();
}

std::optional<std::uint8_t> CallerLine::Receive() {
  Activate();
  if (inPos_ >= in_.size()) LookForInput();
  if (inPos_ >= in_.size()) return std::nullopt;
  const std::uint8_t byte = in_[inPos_++];
  if (inPos_ == in_.size()) ReleaseInput();
  return byte;
}

std::size_t CallerLine::ReceiveSpan(std::uint8_t* out, std::size_t count) {
  Activate();
  if (inPos_ >= in_.size()) LookForInput();
  const std::size_t n = std::min(count, in_.size() - std::min(inPos_, in_.size()));
  if (n == 0) return 0;
  std::memcpy(out, in_.data() + inPos_, n);
  inPos_ += n;
  if (inPos_ == in_.size()) ReleaseInput();
  return n;
}

void CallerLine::ReleaseInput() {
  in_.clear();
  inPos_ = 0;
  // A flood's buffer goes back; a block's worth stays for the next read.
  if (in_.capacity() > 2 * kReadBlock) std::vector<std::uint8_t>().swap(in_);
}

bool CallerLine::ByteWaiting() {
  Activate();
  if (inPos_ >= in_.size()) LookForInput();
  return inPos_ < in_.size();
}

void CallerLine::PurgeInput() { ReleaseInput(); }

std::size_t CallerLine::SendSpan(const std::uint8_t* data, std::size_t count) {
  Activate();
  if (!carrier_) return count;  // nobody there: the bytes go nowhere, as on a dead modem
  if (charset_ == Charset::kCp437) {
    Encode(data, count);
  } else {
    std::string wire;  // glyphs and a clear's home
    for (std::size_t i = 0; i < count; ++i) utf8Out_.Put(data[i], wire);
    Encode(reinterpret_cast<const std::uint8_t*>(wire.data()), wire.size());
  }
  if (out_.size() >= kFlushThreshold) Flush();
  return count;
}

ModemSignals CallerLine::Signals() {
  ModemSignals s;
  s.dcd = s.cts = s.dsr = carrier_;
  return s;
}

void CallerLine::LookForInput() {
  if (!carrier_) return;
  if (asks_++ % kAsksPerClockReading != 0) return;
  const std::int64_t now = sys_.MonotonicMs();
  if (now - lastLookMs_ < kPollIntervalMs) return;
  lastLookMs_ = now;
  Flush();  // the caller sees what was sent before we wait on an answer
  if (!carrier_) return;
  pollfd fd{inFd_, POLLIN, 0};
  CountSyscall();
  const int n = sys_.Poll(&fd, 1, 0);
  if (n > 0) OnReady(fd.revents);
}

void CallerLine::OnReady(short revents) {
  if (!carrier_) return;
  if (revents & (POLLIN | POLLPRI)) {
    ReadInput();
  } else if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
    LoseCarrier();
  }
}

HostEndpoint::ReadSleep CallerLine::SleepInRead(int tickMs) {
  if (!readBlocks_ || PollFd() < 0) return ReadSleep::kCannot;
  return ReadInput(tickMs);
}

HostEndpoint::ReadSleep CallerLine::ReadInput(int tickMs) {
  if (Buffered() >= kMaxReadAhead) return ReadSleep::kCannot;  // the program has enough to chew on
  // What the program took is dropped once it is half the buffer: a flood's
  // bytes are moved a bounded number of times, and the buffer stays within
  // twice the read-ahead.
  if (inPos_ > 0 && inPos_ >= in_.size() / 2) {
    in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(inPos_));
    inPos_ = 0;
  }
  std::uint8_t block[kReadBlock];
  const std::size_t room = std::min(sizeof block, kMaxReadAhead - Buffered());
  // A buffer past a couple of blocks holds a flood: it gets its whole bound
  // at once instead of doubling its way there, each copy left resident.
  constexpr std::size_t kFloodCapacity = 2 * kMaxReadAhead + kReadBlock;
  if (in_.size() + room > std::max(in_.capacity(), 2 * kReadBlock)) in_.reserve(kFloodCapacity);
  for (;;) {
    const ssize_t n = tickMs > 0 ? sys_.ReadUntilTick(inFd_, block, room, tickMs) : sys_.Read(inFd_, block, room);
    if (n < 0 && errno == ENOSYS) {
      readBlocks_ = false;  // no tick to sleep on here: poll
      return ReadSleep::kCannot;
    }
    CountSyscall();
    if (n > 0) {
      Decode(block, static_cast<std::size_t>(n));
      NoteEvent();
      return ReadSleep::kTook;
    }
    if (n == 0) {
      LoseCarrier();  // end of file: the caller is gone
      return ReadSleep::kTook;
    }
    if (errno == EINTR) {
      if (tickMs > 0) return ReadSleep::kWoke;  // the tick, or a request to end
      continue;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (tickMs > 0) readBlocks_ = false;
      return ReadSleep::kCannot;
    }
    LoseCarrier();  // EIO on a hung-up terminal, ECONNRESET on a socket
    return ReadSleep::kTook;
  }
}

void CallerLine::Decode(const std::uint8_t* data, std::size_t count) {
  if (charset_ == Charset::kCp437) {
    in_.insert(in_.end(), data, data + count);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) PushInput(data[i]);
}

ssize_t CallerLine::WriteSome(const char* data, std::size_t count) {
  if (outIsSocket_) return sys_.Send(outFd_, data, count, MSG_NOSIGNAL | MSG_DONTWAIT);
  return sys_.Write(outFd_, data, count);
}

bool CallerLine::WaitWritable() {
  const std::int64_t start = sys_.MonotonicMs();
  for (;;) {
    // Asked to end (SIGTERM, SIGHUP): no waiting on a caller who does not read;
    // the session's next round runs the carrier-lost ending.
    if (TerminationSignal() != 0) return false;
    pollfd fd{outFd_, POLLOUT, 0};
    CountSyscall();
    const int n = sys_.Poll(&fd, 1, 100);
    if (n > 0) return (fd.revents & POLLOUT) != 0 && !(fd.revents & (POLLERR | POLLHUP | POLLNVAL));
    if (n < 0 && errno != EINTR) return false;
    if (sys_.MonotonicMs() - start >= kWriteStallMs) return false;
  }
}

void CallerLine::Flush() {
  std::size_t done = 0;
  while (carrier_ && done < out_.size()) {
    CountSyscall();
    const ssize_t n = WriteSome(out_.data() + done, out_.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (WaitWritable()) continue;
    }
    LoseCarrier();  // EPIPE, ECONNRESET, EIO: the caller hung up
    return;
  }
  out_.clear();
}

bool SameFile(Sys& sys, int fd, int otherFd) {
  struct stat a {}, b {};
  return sys.Fstat(fd, &a) == 0 && sys.Fstat(otherFd, &b) == 0 && SameFile(a, b);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  // A terminal opened twice has two inodes' worth of names but one device.
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void WireCallerLine(CallerLine& line, Machine& machine, HostSession& session) {
  machine.AttachCallerLine(&line);
  session.Add(&line);
}

void UnwireCallerLine(CallerLine& line, Machine& machine, HostSession& session) {
  session.Remove(&line);
  if (machine.serial().line() == &line) machine.AttachCallerLine(nullptr);
}

}  // namespace varn::host
