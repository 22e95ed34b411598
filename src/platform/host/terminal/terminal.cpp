// The console on the process's terminal, drawn by difference.
#include "platform/host/terminal/terminal.h"

#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "platform/host/lines/caller_line.h"
#include "platform/host/session/cp437.h"
#include "platform/host/session/signals.h"
#include "platform/machine/machine.h"
#include "platform/text/numbers.h"

namespace varn::host {

namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, light grey)
// to the terminal's ANSI order.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int kStandardError = 2;

constexpr char kReset[] = "\x1b[0m";
constexpr char kClear[] = "\x1b[H\x1b[2J";
constexpr char kShowCursor[] = "\x1b[?25h";
// The whole screen scrolls again, and lines wrap at the margin, as a shell expects.
constexpr char kResetModes[] = "\x1b[r\x1b[?7h";
constexpr char kClearLine[] = "\x1b[2K";
constexpr char kHideCursor[] = "\x1b[?25l";
// What a signal handler sends before restoring the mode: plain colours, the
// cursor back, and a fresh line for the shell's prompt.
constexpr char kSignalReset[] = "\x1b[0m\x1b[r\x1b[?7h\x1b[?25h\r\n";

std::string CursorTo(int row, int column) {
  return "\x1b[" + DecimalText(row) + ";" + DecimalText(column) + "H";
}

// xterm's window operation: rows and columns of text.
std::string ResizeTo(int rows, int columns) {
  return "\x1b[8;" + DecimalText(rows) + ";" + DecimalText(columns) + "t";
}

// Raw input and output for drawing, but Ctrl-C still interrupts (the sysop's
// way to end a program that waits for a key); suspend and quit keys are off,
// since a stopped program would leave the terminal raw.
termios RawMode(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  return raw;
}

}  // namespace

std::string SgrForAttribute(std::uint8_t attr) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  std::string sgr = "\x1b[0;";
  if (attr & Console::kBlinkBit) sgr += "5;";
  sgr += DecimalText((fg & 8 ? 90 : 30) + kPcToAnsi[fg & 7]);
  sgr += ";";
  sgr += DecimalText(40 + kPcToAnsi[bg]);
  sgr += "m";
  return sgr;
}

HostTerminal::HostTerminal(Machine& machine, HostSession& session, int inFd, int outFd)
    : machine_(machine),
      session_(session),
      sys_(session.sys()),
      inFd_(inFd),
      outFd_(outFd),
      sink_(machine.keyboard()),
      decoder_(sink_),
      self_(std::make_shared<HostTerminal*>(this)) {}

HostTerminal::~HostTerminal() {
  Stop();
  *self_ = nullptr;
}

bool HostTerminal::IsTerminal(Sys& sys, int fd) { return sys.IsATty(fd) == 1; }

bool HostTerminal::Start() {
  if (active_) return true;
  if (sys_.TcGetAttr(inFd_, &saved_) != 0) return false;
  InstallSignalHandlers(sys_);
  SetTerminalRestore(sys_, inFd_, saved_, kSignalReset);
  const termios raw = RawMode(saved_);
  if (sys_.TcSetAttr(inFd_, TCSAFLUSH, &raw) != 0) {
    ClearTerminalRestore();
    return false;
  }
  active_ = true;
  inputClosed_ = outputBroken_ = false;
  beepsHeard_ = machine_.console().BeepCount();  // only what the console does from now on
  renderer_.Invalidate();
  machine_.exits().Install([self = self_] {
    if (*self) (*self)->Stop();
  });
  session_.Add(this);
  // Door-log lines would land in the drawing when stderr is this terminal; a
  // log file (2>>node1.log) still gets them.
  session_.SetLogToStderr(!SameFile(sys_, kStandardError, outFd_));
  std::string start = kReset;
  // The console is 80x25, and a terminal the sysop opened is often 80x24: ask
  // for the size (xterm and its kin oblige, others ignore the request).
  winsize size{};
  resized_ = {};
  if (sys_.Ioctl(outFd_, TIOCGWINSZ, &size) == 0 && size.ws_row != 0 &&
      (size.ws_row < Console::kRows || size.ws_col < Console::kColumns)) {
    start += ResizeTo(Console::kRows, Console::kColumns);
    resized_ = size;  // given its own size back at the end
  }
  Send(start + kClear);
  Flush();
  return true;
}

void HostTerminal::Stop() {
  if (!active_) return;
  Flush();
  const Console& console = machine_.console();
  std::string out = kReset;
  out += kShowCursor;
  out += kResetModes;
  // What the program left in its window stays, as after a DOS program; what it
  // drew below the window (the status line) is the program's own and goes.
  for (int row = console.WindowBottom() + 1; row <= Console::kRows; ++row) out += CursorTo(row, 1) + kClearLine;
  if (resized_) out += ResizeTo(resized_->ws_row, resized_->ws_col);
  // The shell carries on at a fresh line below the cursor.
  out += CursorTo(console.WindowTop() + console.WhereY() - 1, console.WhereX());
  if (console.WhereX() > 1) out += "\r\n";
  Send(out);
  ClearTerminalRestore();
  // Waiting for the output to drain, it can be cut short by a signal (SIGTERM,
  // SIGHUP have no SA_RESTART); the mode must come back all the same.
  while (sys_.TcSetAttr(inFd_, TCSADRAIN, &saved_) != 0 && errno == EINTR) {
  }
  active_ = false;
  session_.Remove(this);
  session_.SetLogToStderr(true);
}

void HostTerminal::Flush() {
  if (!active_ || outputBroken_) return;
  std::string out;
  renderer_.Draw(machine_.console(), out);
  const int beeps = machine_.console().BeepCount();
  if (beeps != beepsHeard_) {
    beepsHeard_ = beeps;
    const std::int64_t now = machine_.clock().MonotonicMs();
    if (!beeped_ || now - lastBeepMs_ >= kBeepIntervalMs) {
      out += '\a';
      beeped_ = true;
      lastBeepMs_ = now;
    }
  }
  if (!out.empty()) Send(out);
}

bool ConsoleRenderer::RowShown(const Console& console, int consoleRow, int drawnRow) const {
  for (int c = 1; c <= Console::kColumns; ++c)
    if (!known_[drawnRow - 1][c - 1] || !(drawn_[drawnRow - 1][c - 1] == console.At(c, consoleRow)))
      return false;
  return true;
}

void ConsoleRenderer::HideCursorWhileDrawing(std::string& out) {
  if (cursorShown_ != 0) {  // no cursor flying across the screen while drawing
    out += kHideCursor;
    cursorShown_ = 0;
  }
}

void ConsoleRenderer::ScrollLikeTheConsole(const Console& console, std::string& out) {
  const int top = console.WindowTop();
  const int bottom = console.WindowBottom();
  const int height = bottom - top + 1;
  int unchanged = 0;
  for (int r = top; r <= bottom; ++r) unchanged += RowShown(console, r, r);
  // A scroll can save at most the rows that changed: typing changes one.
  if (height - unchanged < kMinRowsSavedByScroll) return;
  int bestShift = 0, bestRows = unchanged;
  for (int shift = 1; shift < height; ++shift) {
    int rows = 0;
    for (int r = top; r + shift <= bottom; ++r) rows += RowShown(console, r, r + shift);
    if (rows > bestRows) {
      bestRows = rows;
      bestShift = shift;
    }
  }
  if (bestShift == 0 || bestRows - unchanged < kMinRowsSavedByScroll) return;
  // Line feeds at the bottom of a scrolling region that is the console's window
  // (the rows outside it, a status line say, stay put); the region is reset after.
  HideCursorWhileDrawing(out);
  out += "\x1b[" + DecimalText(top) + ";" + DecimalText(bottom) + "r";
  out += CursorTo(bottom, 1);
  out.append(static_cast<std::size_t>(bestShift), '\n');
  out += "\x1b[r";
  for (int r = top; r + bestShift <= bottom; ++r) {
    drawn_[r - 1] = drawn_[r - 1 + bestShift];
    known_[r - 1] = known_[r - 1 + bestShift];
  }
  // What the terminal puts in the new rows (which colours) varies: draw them.
  for (int r = bottom - bestShift + 1; r <= bottom; ++r) known_[r - 1] = {};
  termRow_ = termColumn_ = -1;
}

void ConsoleRenderer::Draw(const Console& console, std::string& out) {
  ScrollLikeTheConsole(console, out);
  for (int r = 1; r <= Console::kRows; ++r) {
    for (int c = 1; c <= Console::kColumns; ++c) {
      const Cell& cell = console.At(c, r);
      Cell& shown = drawn_[r - 1][c - 1];
      if (known_[r - 1][c - 1] && shown == cell) continue;
      if (termRow_ != r || termColumn_ != c) {
        // A glyph at the cursor is typing; anything else moves the cursor about.
        HideCursorWhileDrawing(out);
        out += CursorTo(r, c);
      }
      if (pen_ != cell.attr) {
        out += SgrForAttribute(cell.attr);
        pen_ = cell.attr;
      }
      out += Cp437ToUtf8(cell.ch);
      shown = cell;
      known_[r - 1][c - 1] = true;
      termRow_ = r;
      // After column 80 the terminal waits to wrap: its position is not to be trusted.
      termColumn_ = c < Console::kColumns ? c + 1 : -1;
    }
  }

  const int row = console.WindowTop() + console.WhereY() - 1;
  const int column = console.WhereX();
  if (termRow_ != row || termColumn_ != column) {
    out += CursorTo(row, column);
    termRow_ = row;
    termColumn_ = column;
  }
  const int wantShown = console.CursorHidden() ? 0 : 1;
  if (cursorShown_ != wantShown) {
    out += wantShown ? kShowCursor : kHideCursor;
    cursorShown_ = wantShown;
  }
}

void HostTerminal::Send(const std::string& out) {
  if (outputBroken_) return;
  if (!WriteAll(sys_, outFd_, out.data(), out.size())) {
    outputBroken_ = true;  // the terminal is gone: nothing more to show
    HangUp();
  }
}

void HostTerminal::OnReady(short revents) {
  if (inputClosed_) return;
  if (revents & POLLIN) {
    char buffer[kReadChunk];
    const ssize_t n = sys_.Read(inFd_, buffer, sizeof buffer);
    if (n > 0) {
      decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), machine_.clock().MonotonicMs());
      return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
    HangUp();  // end of input or a read error: the terminal went away
    return;
  }
  if (revents & (POLLHUP | POLLERR | POLLNVAL)) HangUp();
}

void HostTerminal::Tick() {
  if (active_ && !inputClosed_) decoder_.Tick(machine_.clock().MonotonicMs());
}

void HostTerminal::HangUp() {
  inputClosed_ = true;
  session_.RequestTermination();
}

ConsoleChoice ChooseConsole(Sys& sys, const std::vector<std::string>& args) {
  ConsoleChoice choice;
  const std::optional<std::string> console = FindHostOption(args, "console");
  if (!console || *console == "memory") return choice;
  if (*console != "terminal") {
    choice.refusal = "--console=" + *console + ": not a console (terminal, memory)";
    return choice;
  }
  const std::string line = FindHostOption(args, "line").value_or("stdio");
  const auto colon = line.find(':');
  const std::string kind = line.substr(0, colon);
  const std::string rest = colon == std::string::npos ? std::string() : line.substr(colon + 1);
  // Where the caller's line is, when it can be told without opening anything.
  struct stat lineStat {};
  bool lineKnown = false;
  if (kind == "socket" || kind == "telnet") {
    lineKnown = !rest.empty() && rest.find_first_not_of("0123456789") == std::string::npos && rest.size() < 10 &&
                sys.Fstat(std::atoi(rest.c_str()), &lineStat) == 0;
  } else if (kind == "serial") {
    // /dev/tty is whatever terminal controls the process: stdin's, when it is one.
    lineKnown = rest == "/dev/tty" ? sys.Fstat(0, &lineStat) == 0
                                   : !rest.empty() && sys.Stat(rest.c_str(), &lineStat) == 0;
  }
  const auto isCallersLine = [&](int fd) {
    struct stat st {};
    return lineKnown && sys.Fstat(fd, &st) == 0 && SameFile(st, lineStat);
  };
  if (kind == "stdio" || kind.empty() || isCallersLine(0) || isCallersLine(1)) {
    choice.refusal =
        "--console=terminal: stdin/stdout are the caller's line; give the caller another "
        "(--line=serial:DEVICE, socket:FD or telnet:FD)";
  } else if (!HostTerminal::IsTerminal(sys, 0) || !HostTerminal::IsTerminal(sys, 1)) {
    choice.refusal = "--console=terminal: stdin and stdout are not a terminal to draw the local screen on";
  } else {
    choice.onTerminal = true;
  }
  return choice;
}

PipedKeyboard::PipedKeyboard(Machine& machine, HostSession& session, int inFd)
    : machine_(machine), session_(session), inFd_(inFd), sink_(machine.keyboard()), decoder_(sink_) {}

void PipedKeyboard::OnReady(short revents) {
  if (ended_) return;
  if (revents & POLLIN) {
    char buffer[kReadChunk];
    const ssize_t n = session_.sys().Read(inFd_, buffer, sizeof buffer);
    if (n > 0) {
      decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), machine_.clock().MonotonicMs());
      return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
    return End();  // end of file, or the input broke
  }
  if (revents & (POLLHUP | POLLERR | POLLNVAL)) End();
}

void PipedKeyboard::Tick() {
  if (!ended_) decoder_.Tick(machine_.clock().MonotonicMs());
}

void PipedKeyboard::End() {
  ended_ = true;
  session_.LogLine(kEndedLine);
  session_.RequestTermination();
}

}  // namespace varn::host
