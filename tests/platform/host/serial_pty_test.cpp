// The termios backend on a pseudo-terminal pair: raw bytes both ways, the
// speed from the UART's divisor, HUPCL off, a hang-up as carrier loss; and the
// modem lines (DTR/RTS out, DCD/CTS/DSR in) through a Sys that plays a modem.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "comm/com_port.h"
#include "platform/devices/serial_hardware.h"
#include "platform/host/files/posix_files.h"
#include "platform/host/lines/serial_line.h"
#include "platform/host/lines/stdio_line.h"
#include "platform/host/session/wall_clock.h"
#include "platform/machine/machine.h"

namespace varn::host {
namespace {

struct Pty {
  int master = -1;
  std::string slave;
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    slave = ::ptsname(master);
  }
  ~Pty() { Close(); }
  void Close() {
    if (master >= 0) ::close(master);
    master = -1;
  }
  std::string Read(std::size_t n) const {
    std::string got;
    char block[512];
    pollfd p{master, POLLIN, 0};
    while (got.size() < n && ::poll(&p, 1, 2000) > 0) {
      const ssize_t r = ::read(master, block, sizeof block);
      if (r <= 0) break;
      got.append(block, static_cast<std::size_t>(r));
    }
    return got;
  }
};

std::unique_ptr<Machine> RealMachine() {
  return std::make_unique<Machine>(std::make_unique<WallClock>(),
                                   std::make_unique<PosixFileSystem>(VARN_BINARY_DIR "/varn"));
}

TEST(SerialPtyTest, BytesSpeedAndHangUpThroughTheUartDriver) {
  Pty pty;
  auto line = SerialLine::Open(Sys::Real(), pty.slave);
  EXPECT_FALSE(line->modemLines()) << "a pseudo-terminal has no modem lines";
  auto machine = RealMachine();
  HostSession session;
  machine->SetHost(&session);
  WireCallerLine(*line, *machine, session);
  ComPort port(*machine);
  port.SetPortTable(port.GetPortTable());
  port.OpenPort(1);
  port.SetSpeed(19200);

  termios t{};
  ASSERT_EQ(::tcgetattr(pty.master, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200)) << "speed from the divisor";
  EXPECT_EQ(t.c_cflag & HUPCL, 0u) << "closing never drops DTR";
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u) << "raw";

  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  for (char c : all) port.SendByte(static_cast<std::uint8_t>(c));
  port.DrainOutput();
  EXPECT_EQ(pty.Read(all.size()), all) << "no byte changed on the way out";

  const std::string in("\r\n\x03\x11\x13\x7F\xFF\x00z", 9);  // no line discipline on the way
  ASSERT_EQ(::write(pty.master, in.data(), in.size()), static_cast<ssize_t>(in.size()));
  std::string got;
  const std::int64_t start = Sys::Real().MonotonicMs();
  while (got.size() < in.size() && Sys::Real().MonotonicMs() - start < 10000) {
    if (port.ByteWaiting())
      got.push_back(static_cast<char>(port.ReceiveByte()));
    else
      machine->Idle(5);
  }
  EXPECT_EQ(got, in) << "no byte changed on the way in";

  pty.Close();
  bool lost = false;
  for (int i = 0; i < 2000 && !lost; ++i) {
    port.ByteWaiting();
    lost = !port.CarrierDetected();
    if (!lost) machine->Idle(5);
  }
  EXPECT_TRUE(lost) << "the far end closing is a hang-up";
  UnwireCallerLine(*line, *machine, session);
}

// A Sys whose terminal has modem lines.
struct ModemSys : Sys {
  int bits = TIOCM_CAR | TIOCM_CTS | TIOCM_DSR;
  int Ioctl(int fd, unsigned long request, void* arg) override {
    int* v = static_cast<int*>(arg);
    if (request == TIOCMGET) {
      *v = bits;
      return 0;
    }
    if (request == TIOCMBIS) {
      bits |= *v;
      return 0;
    }
    if (request == TIOCMBIC) {
      bits &= ~*v;
      return 0;
    }
    return Sys::Ioctl(fd, request, arg);
  }
  std::int64_t now = 0;
  std::int64_t MonotonicMs() override { return now; }
};

TEST(SerialPtyTest, ModemLinesFollowMcrAndReachMsr) {
  Pty pty;
  ModemSys sys;
  auto line = SerialLine::Open(sys, pty.slave);
  ASSERT_TRUE(line->modemLines());
  auto machine = RealMachine();
  machine->AttachCallerLine(line.get());
  ComPort port(*machine);
  port.SetPortTable(port.GetPortTable());
  port.OpenPort(2);
  EXPECT_EQ(sys.bits & (TIOCM_DTR | TIOCM_RTS), TIOCM_DTR | TIOCM_RTS) << "MCR 0Bh raises DTR and RTS";

  struct Case {
    const char* what;
    int bits;
    std::uint8_t msr;  // CTS, DSR, DCD
  };
  const Case cases[] = {
      {"all on", TIOCM_CAR | TIOCM_CTS | TIOCM_DSR, 0xB0},
      {"carrier gone", TIOCM_CTS | TIOCM_DSR, 0x30},
      {"CTS off", TIOCM_CAR | TIOCM_DSR, 0xA0},
      {"DSR off", TIOCM_CAR | TIOCM_CTS, 0x90},
  };
  for (const Case& c : cases) {
    sys.bits = (sys.bits & (TIOCM_DTR | TIOCM_RTS)) | c.bits;
    sys.now += SerialLine::kSignalIntervalMs;
    EXPECT_EQ(machine->In(0x2FE) & 0xB0, c.msr) << c.what;
    EXPECT_EQ(port.CarrierDetected(), (c.bits & TIOCM_CAR) != 0) << c.what;
  }
  machine->Out(0x2FC, 0x08);  // OUT2 only: DTR and RTS drop
  EXPECT_EQ(sys.bits & (TIOCM_DTR | TIOCM_RTS), 0);
  machine->Out(0x2FC, 0x09);
  EXPECT_EQ(sys.bits & (TIOCM_DTR | TIOCM_RTS), TIOCM_DTR);
  machine->AttachCallerLine(nullptr);
}

TEST(SerialPtyTest, StdioOnATerminalIsRawFromFirstUseAndRestoredAfter) {
  Pty pty;
  const int slave = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(slave, &before), 0);
  ASSERT_NE(before.c_lflag & ICANON, 0u);
  {
    StdioLine line(Sys::Real(), slave, slave);
    termios t{};
    ::tcgetattr(slave, &t);
    EXPECT_NE(t.c_lflag & ICANON, 0u) << "untouched until the line is used (local mode never uses it)";
    line.Send('a');
    ::tcgetattr(slave, &t);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | IXON), 0u) << "CR and XON/XOFF pass as bytes";
    EXPECT_TRUE(line.rawTerminal());
  }
  termios after{};
  ::tcgetattr(slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(pty.Read(1), "a") << "flushed as the line went";
  ::close(slave);
}

}  // namespace
}  // namespace varn::host
