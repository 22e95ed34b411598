// The sysop's terminal showing the machine's console: CP437 glyphs as UTF-8,
// the PC's 16 colours and blink as SGR, redrawn by difference against the last
// frame drawn; its keys decoded into the machine's keyboard. Raw mode lasts
// from Start() to Stop(), and every way out (exit procedure, destructor, a
// signal, a crash) puts the terminal's own mode back.
#pragma once

#include <sys/ioctl.h>
#include <termios.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/console.h"
#include "platform/host/session/host_session.h"
#include "platform/host/session/sys.h"
#include "platform/host/terminal/key_decoder.h"

namespace varn {
class Machine;
}

namespace varn::host {

// Draws a Console on an ANSI terminal by difference against the frame it drew
// last: CP437 glyphs as UTF-8, SGR colours, cursor place and visibility. The
// host terminal keeps one, and so does every sysop-view watcher.
class ConsoleRenderer {
 public:
  // Appends to out what brings the terminal from the last frame to console.
  void Draw(const Console& console, std::string& out);
  // The next Draw draws every cell from an unknown cursor and pen.
  void Invalidate() {
    known_ = {};
    termRow_ = termColumn_ = pen_ = cursorShown_ = -1;
  }

  // A scroll pays for itself when it saves this many rows of drawing.
  static constexpr int kMinRowsSavedByScroll = 2;

 private:
  using Row = std::array<Cell, Console::kColumns>;
  using KnownRow = std::array<bool, Console::kColumns>;

  // When the console's window moved up since the last frame (text scrolling),
  // lets the terminal scroll the same rows and shifts the frame to match.
  void ScrollLikeTheConsole(const Console& console, std::string& out);
  bool RowShown(const Console& console, int consoleRow, int drawnRow) const;
  void HideCursorWhileDrawing(std::string& out);

  // The frame on the terminal (a cell not known, such as one the terminal
  // blanked itself, is drawn again), and where its cursor and pen are (-1: unknown).
  std::array<Row, Console::kRows> drawn_{};
  std::array<KnownRow, Console::kRows> known_{};
  int termRow_ = -1, termColumn_ = -1;
  int pen_ = -1;
  int cursorShown_ = -1;
};

class HostTerminal : public HostEndpoint {
 public:
  static constexpr std::size_t kReadChunk = 512;
  // The console's beeps reach the terminal as BEL, at most one this often: a
  // run of them (a start-up error's, a caller holding Ctrl-G in chat) is one.
  static constexpr int kBeepIntervalMs = 250;

  HostTerminal(Machine& machine, HostSession& session, int inFd = 0, int outFd = 1);
  ~HostTerminal() override;
  HostTerminal(const HostTerminal&) = delete;
  HostTerminal& operator=(const HostTerminal&) = delete;

  // True when fd is a terminal this can show the console on.
  static bool IsTerminal(Sys& sys, int fd);

  // Takes the terminal over: raw mode, the signal handlers, an exit procedure
  // that gives it back (start it before the program installs its own, so it
  // runs after them and shows what they draw), the first full draw; joins the
  // session and stops the session's log lines to stderr when stderr is this
  // terminal (the console shows them). False, and nothing changed, when the terminal's mode cannot be read.
  bool Start();
  // Draws the last frame, puts the cursor under it, restores the mode and
  // leaves the session. Safe to call more than once.
  void Stop();
  bool Active() const { return active_; }

  // Draws what changed since the last frame.
  void Flush() override;
  // The next Flush draws every cell (the screen was disturbed).
  void Invalidate() { renderer_.Invalidate(); }

  int PollFd() const override { return active_ && !inputClosed_ ? inFd_ : -1; }
  void OnReady(short revents) override;
  void Tick() override;
  std::int64_t WakeAtMs() const override {
    return active_ && !inputClosed_ ? decoder_.WakeAtMs() : IdleState::kNever;
  }
  bool ShowsConsole() const override { return active_ && !outputBroken_; }

 private:
  void Send(const std::string& out);
  void HangUp();

  Machine& machine_;
  HostSession& session_;
  Sys& sys_;
  int inFd_;
  int outFd_;
  KeyboardSink sink_;
  KeyDecoder decoder_;
  termios saved_{};
  std::optional<winsize> resized_;  // the terminal's size, when it was asked for 80x25
  bool active_ = false;
  bool inputClosed_ = false;
  bool outputBroken_ = false;
  int beepsHeard_ = 0;
  std::int64_t lastBeepMs_ = 0;
  bool beeped_ = false;

  ConsoleRenderer renderer_;

  // Lets the exit procedure, which may outlive this object, find it.
  std::shared_ptr<HostTerminal*> self_;
};

// The local keyboard when it is no terminal (a local run fed keys through a
// pipe): its bytes decoded as a terminal's keys into the machine's keyboard.
// When its input ends nobody is left to type, so the run ends: a door-log
// line says why, and the session's termination is requested.
class PipedKeyboard : public HostEndpoint {
 public:
  static constexpr std::size_t kReadChunk = 512;
  static constexpr std::string_view kEndedLine = "Local keyboard input ended, returning to BBS.";

  PipedKeyboard(Machine& machine, HostSession& session, int inFd = 0);

  int PollFd() const override { return ended_ ? -1 : inFd_; }
  void OnReady(short revents) override;
  void Tick() override;
  std::int64_t WakeAtMs() const override { return ended_ ? IdleState::kNever : decoder_.WakeAtMs(); }
  bool Ended() const { return ended_; }

 private:
  void End();

  Machine& machine_;
  HostSession& session_;
  int inFd_;
  KeyboardSink sink_;
  KeyDecoder decoder_;
  bool ended_ = false;
};

// --console=terminal|memory: whether a remote run draws the local screen on
// stdin/stdout's terminal (the caller then on another --line). The reason it
// cannot, checked before any file is opened: a console other than those two,
// the caller's line on stdin/stdout (no --line, --line=stdio, a socket or
// serial device that is descriptor 0 or 1), or stdin/stdout not a terminal.
struct ConsoleChoice {
  bool onTerminal = false;
  std::optional<std::string> refusal;
};
ConsoleChoice ChooseConsole(Sys& sys, const std::vector<std::string>& args);

// The SGR sequence that shows a PC attribute: foreground (8-15 bright),
// background 0-7, blink bit.
std::string SgrForAttribute(std::uint8_t attr);

}  // namespace varn::host
