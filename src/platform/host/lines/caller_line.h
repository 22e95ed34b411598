// The caller's line on the Linux host: a Line for the PC's serial port and the
// resident drivers, and a HostEndpoint of the session. Output is batched and
// pushed out before input is looked for, when the program idles, at drain and
// past kFlushThreshold, and never with a blocking write: a caller who stops
// reading for kWriteStallMs, or a request to end while the line waits on one,
// is a lost carrier. Input is read in blocks, looked for at most once per
// kPollIntervalMs, and at most kMaxReadAhead bytes ahead of the program (then
// the kernel's buffers hold the caller back). Carrier is on while the line is
// open; end of file, a broken pipe or a hang-up drops it. The bytes pass
// unchanged, or (Charset::kUtf8) as UTF-8 for a caller on a plain terminal.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/devices/line.h"
#include "platform/host/session/cp437.h"
#include "platform/host/session/host_session.h"
#include "platform/host/session/sys.h"

namespace varn {
class Machine;
}

namespace varn::host {

// What the caller's terminal takes: the PC's own bytes (BBS terminals), or
// UTF-8 (a plain terminal, telnet in an xterm).
enum class Charset { kCp437, kUtf8 };

class CallerLine : public Line, public HostEndpoint {
 public:
  static constexpr std::size_t kFlushThreshold = 4096;
  static constexpr std::size_t kReadBlock = 4096;
  // Input taken in ahead of the program: a flood of keys waits in the kernel
  // (and pushes back on the caller) rather than in our memory.
  static constexpr std::size_t kMaxReadAhead = 64 * 1024;
  static constexpr int kPollIntervalMs = 2;
  // An empty line is asked for bytes once per machine call; the clock is read
  // for the poll throttle only on every this many asks.
  static constexpr unsigned kAsksPerClockReading = 32;
  // A peer that takes no output for this long while the line waits to write
  // (a non-blocking descriptor that stays full) counts as gone.
  static constexpr int kWriteStallMs = 30000;

  CallerLine(Sys& sys, int inFd, int outFd);
  ~CallerLine() override;
  CallerLine(const CallerLine&) = delete;
  CallerLine& operator=(const CallerLine&) = delete;

  // Line.
  std::optional<std::uint8_t> Receive() override;
  std::size_t ReceiveSpan(std::uint8_t* out, std::size_t count) override;
  bool ByteWaiting() override;
  void Send(std::uint8_t byte) override { SendSpan(&byte, 1); }
  std::size_t SendSpan(const std::uint8_t* data, std::size_t count) override;
  ModemSignals Signals() override;
  // The carrier is all there is, and its loss is an event.
  bool SignalsChangeOnEvents() const override { return true; }
  void Drain() override { Flush(); }
  void PurgeOutput() override { out_.clear(); }
  void PurgeInput() override;
  std::size_t PendingOutput() const override { return out_.size(); }

  // HostEndpoint.
  void Flush() override;
  int PollFd() const override { return active_ && carrier_ && Buffered() < kMaxReadAhead ? inFd_ : -1; }
  void OnReady(short revents) override;
  // A read that blocks until the caller's bytes, a hang-up or the session's
  // tick: an idle line costs one system call a key. A descriptor that does
  // not block (a terminal whose open file is shared with our non-blocking
  // output, a serial device) is polled instead, found out once.
  ReadSleep SleepInRead(int tickMs) override;
  // The session's round looked at the line: no look of its own for a while.
  void Polled(std::int64_t nowMs) override {
    lastLookMs_ = nowMs;
    asks_ = 1;
  }
  bool HoldsInput() const override { return Buffered() > 0; }

  void SetCharset(Charset charset) { charset_ = charset; }
  Charset charset() const { return charset_; }
  bool carrier() const { return carrier_; }
  bool active() const { return active_; }
  int outFd() const { return outFd_; }
  // True when fd reaches the file the caller's output goes to (see SameFile).
  bool OutputGoesTo(int fd);
  // Input taken in and not yet received by the program, and the memory held for it.
  std::size_t Buffered() const { return in_.size() - inPos_; }
  std::size_t BufferCapacity() const { return in_.capacity(); }
  // System calls made for this line (reads, writes, polls, ioctls), for the
  // benchmarks.
  long syscalls() const { return syscalls_; }

 protected:
  // One write of raw bytes to the descriptor.
  virtual ssize_t WriteSome(const char* data, std::size_t count);
  // Bytes read from the descriptor, into the input (Telnet filters here).
  virtual void Decode(const std::uint8_t* data, std::size_t count);
  // A run of the PC's output onto the wire (Telnet doubles IAC here).
  virtual void Encode(const std::uint8_t* data, std::size_t count) {
    out_.append(reinterpret_cast<const char*>(data), count);
  }
  // The first use of the line: a terminal goes into raw mode, say.
  virtual void OnActivate() {}

  void Activate();
  void LoseCarrier();
  // A received data byte for the program (through the UTF-8 decoder in that mode).
  void PushInput(std::uint8_t byte) {
    if (charset_ == Charset::kCp437) {
      in_.push_back(byte);
    } else if (const auto cp437 = utf8In_.Put(byte)) {
      in_.push_back(*cp437);
    }
  }
  void QueueRaw(const char* data, std::size_t count) { out_.append(data, count); }
  void CountSyscall() { ++syscalls_; }
  Sys& sys() { return sys_; }
  int inFd() const { return inFd_; }
  bool carrier_ = true;

 private:
  // One read of the input: after a poll said it is there (tickMs 0), or one
  // that may block until the tick every tickMs.
  ReadSleep ReadInput(int tickMs = 0);
  void LookForInput();
  bool WaitWritable();
  // Writes that never block: sockets are sent with MSG_DONTWAIT; any other
  // descriptor gets O_NONBLOCK, and its flags back when the line goes (the
  // open file is shared with whoever started us).
  void MakeOutputNonBlocking();
  void RestoreOutputFlags();
  // fstat of the output descriptor, asked once (nullptr when it failed).
  const struct stat* OutputStat();
  // Gives back the memory a flood of input took, once it is consumed.
  void ReleaseInput();

  Sys& sys_;
  int inFd_;
  int outFd_;
  bool active_ = false;
  bool outIsSocket_ = false;
  bool readBlocks_ = true;  // until a read that may block answers EAGAIN
  std::optional<struct stat> outStat_;
  bool outStatAsked_ = false;
  int savedOutFlags_ = -1;
  Charset charset_ = Charset::kCp437;
  Utf8OutputStream utf8Out_;
  Utf8InputStream utf8In_;
  std::string out_;
  std::vector<std::uint8_t> in_;
  std::size_t inPos_ = 0;
  std::int64_t lastLookMs_ = -1000;
  unsigned asks_ = 0;
  long syscalls_ = 0;
};

class CallerLineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// True when both descriptors reach the same file: the same terminal device
// (stderr on the caller's pty), the same pipe or the same socket (stderr sent
// along with the caller's output).
bool SameFile(Sys& sys, int fd, int otherFd);
bool SameFile(const struct stat& a, const struct stat& b);

// The line behind the machine's serial ports and drivers, and served with the
// session's other endpoints.
void WireCallerLine(CallerLine& line, Machine& machine, HostSession& session);
void UnwireCallerLine(CallerLine& line, Machine& machine, HostSession& session);

}  // namespace varn::host
