#include "platform/host/lines/serial_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace varn::host {

namespace {

struct SpeedRow {
  std::int32_t bps;
  speed_t constant;
};
constexpr SpeedRow kSpeeds[] = {
    {110, B110},   {300, B300},     {600, B600},     {1200, B1200},   {2400, B2400},     {4800, B4800},
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
};

}  // namespace

speed_t SerialLine::SpeedConstant(std::int32_t bitsPerSecond) {
  const SpeedRow* best = &kSpeeds[0];
  for (const SpeedRow& row : kSpeeds)
    if (std::llabs(static_cast<long long>(row.bps) - bitsPerSecond) <
        std::llabs(static_cast<long long>(best->bps) - bitsPerSecond))
      best = &row;
  return best->constant;
}

std::unique_ptr<SerialLine> SerialLine::Open(Sys& sys, const std::string& path) {
  // Non-blocking, so a modem with no carrier yet does not hold the open.
  const int fd = sys.Open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK, 0);
  if (fd < 0) throw CallerLineError("--line=serial:" + path + ": " + std::strerror(errno));
  termios t{};
  if (sys.TcGetAttr(fd, &t) != 0) {
    const int error = errno;
    sys.Close(fd);
    throw CallerLineError("--line=serial:" + path + ": not a serial device (" + std::strerror(error) + ")");
  }
  return std::make_unique<SerialLine>(sys, fd, t);
}

SerialLine::SerialLine(Sys& sys, int fd, const termios& saved) : CallerLine(sys, fd, fd), saved_(saved) {
  termios t = saved;
  cfmakeraw(&t);
  t.c_cflag |= CREAD;
  t.c_cflag &= static_cast<tcflag_t>(~(HUPCL | CLOCAL));  // keep DTR at close; report hang-ups
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  sys.TcSetAttr(fd, TCSANOW, &t);
  int bits = 0;
  modemLines_ = sys.Ioctl(fd, TIOCMGET, &bits) == 0;
}

SerialLine::~SerialLine() {
  Flush();
  termios t = saved_;
  t.c_cflag &= static_cast<tcflag_t>(~HUPCL);
  sys().TcSetAttr(inFd(), TCSANOW, &t);
  sys().Close(inFd());
}

ModemSignals SerialLine::Signals() {
  if (!modemLines_) return CallerLine::Signals();
  const std::int64_t now = sys().MonotonicMs();
  if (now - lastSignalsMs_ >= kSignalIntervalMs) {
    lastSignalsMs_ = now;
    int bits = 0;
    CountSyscall();
    if (sys().Ioctl(inFd(), TIOCMGET, &bits) == 0) {
      cached_.dcd = carrier_ && (bits & TIOCM_CAR);
      cached_.cts = (bits & TIOCM_CTS) != 0;
      cached_.dsr = (bits & TIOCM_DSR) != 0;
      cached_.ri = (bits & TIOCM_RNG) != 0;
    } else {
      cached_ = CallerLine::Signals();
    }
  }
  ModemSignals s = cached_;
  s.dcd = s.dcd && carrier_;
  return s;
}

void SerialLine::SetControl(bool dtr, bool rts) {
  if (!modemLines_) return;
  int on = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
  int off = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
  CountSyscall();
  if (on) sys().Ioctl(inFd(), TIOCMBIS, &on);
  if (off) sys().Ioctl(inFd(), TIOCMBIC, &off);
}

void SerialLine::SetSpeed(std::int32_t bitsPerSecond) {
  termios t{};
  CountSyscall();
  if (sys().TcGetAttr(inFd(), &t) != 0) return;
  const speed_t constant = SpeedConstant(bitsPerSecond);
  cfsetispeed(&t, constant);
  cfsetospeed(&t, constant);
  if (sys().TcSetAttr(inFd(), TCSANOW, &t) == 0) speed_ = bitsPerSecond;
}

}  // namespace varn::host
