// Output to the caller's terminal (ANSI through ComPort, remote part first) and
// the same effect on the local console, with the local-mode, screen-off and
// emulation switches; the colour operations and the file display.
#include "door/door_output.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "comm/com_port.h"
#include "door/door.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/program_end.h"

namespace varn {

namespace {

constexpr char kEsc = '\x1b';
constexpr std::uint8_t kCtrlC = 3;
constexpr std::uint8_t kCtrlK = 11;
constexpr std::uint8_t kCtrlS = 19;
constexpr char kCtrlZ = 26;
constexpr int kMaxForeground = 31;
constexpr int kMaxBackground = 7;
constexpr int kBannerNameRow = 10;
constexpr int kBannerTextRow = 12;
constexpr int kBannerTextColumn = 26;
constexpr std::string_view kBannerText = "Local screen mode turned off.";
constexpr std::string_view kMissingFileName = "ERROR";
constexpr std::size_t kShowFileChunk = 16 * kShowFileBlock;
// Held output goes on past this much: a screen is a few KiB at most.
constexpr std::size_t kMaxHeldRemote = 8192;
constexpr std::string_view kCursorControls{"\a\b\n\r"};

constexpr std::array<std::string_view, 6> kShowFileExtensions{"", "", ".ASC", ".ANS", ".MUS", ".ANS"};

std::string Decimal(int n) { return std::to_string(n); }

}  // namespace

std::string_view ShowFileExtension(int terminalType) {
  if (terminalType < 0 || terminalType >= static_cast<int>(kShowFileExtensions.size())) return {};
  return kShowFileExtensions[terminalType];
}

int Door::WhereX() const { return machine_.console().WhereX(); }
int Door::WhereY() const { return machine_.console().WhereY(); }

void Door::RemoteSend(std::string_view text) {
  if (remoteHolds_ > 0 && !heldRemote_.empty()) {
    // The carrier was looked at for the first held text, and nothing that
    // could change it runs before the held texts go.
    heldRemote_ += text;
    if (heldRemote_.size() >= kMaxHeldRemote) SendHeldRemote();
    return;
  }
  if (!comPort_->CarrierDetected()) CarrierLostEnding();
  if (remoteHolds_ > 0) {
    heldRemote_ = text;
    return;
  }
  comPort_->SendText(text);
}

void Door::SendHeldRemote() {
  if (heldRemote_.empty()) return;
  // Taken out first: a send that ends the program leaves nothing held behind.
  std::string text = std::exchange(heldRemote_, {});
  comPort_->SendText(text);
  text.clear();
  heldRemote_ = std::move(text);  // its memory serves the next hold
}

void Door::ReleaseHeldRemote() {
  if (--remoteHolds_ == 0) SendHeldRemote();
}

void Door::DropHeldRemote() {
  if (--remoteHolds_ == 0) heldRemote_.clear();
}

void Door::SetLocalForeground(int colour) {
  if (config_.LocalColor) machine_.console().TextColor(colour);
  textAttr_.localForeground = colour;
}

void Door::SetLocalBackground(int colour) {
  if (config_.LocalColor) machine_.console().TextBackground(colour);
  textAttr_.localBackground = colour;
}

void Door::LocalText(std::string_view text) {
  if (emulation_) {
    emulator_.Emulate(text);
  } else {
    machine_.console().Write(text);
  }
}

void Door::LocalLineEnd() { LocalText("\r\n"); }

void Door::ScreenOffMove(std::string_view text) {
  Console& console = machine_.console();
  const bool plain = text.find_first_of(kCursorControls) == std::string_view::npos;
  if (plain) {
    // Past column 80 the move is refused by the console and the cursor stays.
    if (text.size() <= static_cast<std::size_t>(Console::kColumns))
      console.GotoXY(console.WhereX() + static_cast<int>(text.size()), console.WhereY());
    return;
  }
  // BS, CR and LF move the hidden cursor as they would move a shown one, so
  // that the chat, which steers by the cursor, works with the screen off too.
  for (char c : text) {
    const int column = console.WhereX();
    const int row = console.WhereY();
    switch (c) {
      case '\a':
        break;
      case '\b':
        if (column > 1) console.GotoXY(column - 1, row);
        break;
      case '\r':
        console.GotoXY(1, row);
        break;
      case '\n':
        console.GotoXY(column, row + 1);
        break;
      default:
        console.GotoXY(column + 1, row);
        break;
    }
  }
}

void Door::DoorWrite(std::string_view text) {
  if (!caller_.LocalMode) RemoteSend(text);
  if (!config_.LocalDisplayOff) {
    LocalText(text);
  } else {
    ScreenOffMove(text);
  }
}

void Door::DoorWriteLn(std::string_view text) {
  if (!caller_.LocalMode) {
    WithRemoteHeld([&] {
      RemoteSend(text);
      RemoteSend("\r\n");
    });
  }
  if (!config_.LocalDisplayOff) {
    LocalText(text);
  } else {
    ScreenOffMove(text);
  }
  if (!config_.LocalDisplayOff) {
    LocalLineEnd();
  } else {
    ScreenOffMove("\r\n");
  }
}

void Door::DoorWriteChar(std::uint8_t c) {
  // Straight to the port: a picture file goes out at line speed, and the next
  // key wait notices a lost carrier.
  if (!caller_.LocalMode) comPort_->SendByte(c);
  Console& console = machine_.console();
  if (!config_.LocalDisplayOff) {
    if (emulation_) {
      emulator_.Emulate(c);
    } else {
      console.WriteChar(c);
    }
  } else {
    ScreenOffMove(std::string_view(reinterpret_cast<const char*>(&c), 1));
  }
}

void Door::ShowFileBlock(std::string_view block) {
  // Straight to the port, as DoorWriteChar sends: the next key wait notices a
  // lost carrier.
  if (!caller_.LocalMode) comPort_->SendText(block);
  if (!config_.LocalDisplayOff) {
    LocalText(block);
  } else {
    for (std::size_t i = 0; i < block.size(); ++i) ScreenOffMove(block.substr(i, 1));
  }
}

void Door::DoorClearScreen() {
  if (!caller_.LocalMode) RemoteSend("\x1b[2J");
  Console& console = machine_.console();
  if (!config_.LocalDisplayOff) {
    console.ClearScreen();
    return;
  }
  SetLocalForeground(config_.StatusForeground);
  SetLocalBackground(config_.StatusBackground);
  console.ClearScreen();
  const std::string_view name = std::string_view(programName_);
  console.GotoXY((Console::kColumns - static_cast<int>(name.size())) / 2, kBannerNameRow);
  console.Write(name);
  console.GotoXY(kBannerTextColumn, kBannerTextRow);
  console.Write(kBannerText);
  console.GotoXY(1, 1);
}

void Door::DoorClearEol() {
  if (!caller_.LocalMode) RemoteSend("\x1b[K");
  machine_.console().ClearEol();
}

void Door::DoorGotoXY(int column, int row) {
  if (!caller_.LocalMode) RemoteSend(std::string(1, kEsc) + "[" + Decimal(row) + ";" + Decimal(column) + "f");
  machine_.console().GotoXY(column, row);
}

void Door::SendSgr(std::string_view body) {
  if (caller_.LocalMode) return;
  std::string sequence(1, kEsc);
  sequence += "[";
  sequence += body;
  sequence += "m";
  RemoteSend(sequence);
}

std::string Door::ForegroundSgr(int colour) const {
  if (colour == 7 && textAttr_.background == 0) return "0";
  const SgrPrefix& prefix = ChooseSgrPrefix(colour, textAttr_.foreground);
  std::string body(prefix.text);
  body += Decimal(kAnsiForeground[colour % 8]);
  if (prefix.reset && textAttr_.background != 0) body += ";" + Decimal(kAnsiBackground[textAttr_.background]);
  return body;
}

std::string Door::FullColourSgr(int foreground, int background) {
  if (foreground == 7 && background == 0) return "0";
  const ColourClass kind = ClassOf(foreground);
  std::string body = "0;";
  if (kind == ColourClass::kBright || kind == ColourClass::kBrightBlink) body += "1;";
  if (kind == ColourClass::kBlink || kind == ColourClass::kBrightBlink) body += "5;";
  body += Decimal(kAnsiForeground[foreground % 8]);
  if (background != 0) body += ";" + Decimal(kAnsiBackground[background]);
  return body;
}

void Door::SendColourInFull(int foreground, int background) {
  if (!config_.LocalDisplayOff) {
    SetLocalForeground(foreground);
    SetLocalBackground(background);
  }
  SendSgr(FullColourSgr(foreground, background));
  textAttr_.foreground = foreground;
  textAttr_.background = background;
  callerColoursUnknown_ = false;
}

void Door::DoorSetForeground(int colour) {
  if (colour < 0 || colour > kMaxForeground) return;
  if (callerColoursUnknown_) return SendColourInFull(colour, textAttr_.background);
  if (colour == textAttr_.foreground) return;
  if (!config_.LocalDisplayOff) SetLocalForeground(colour);
  SendSgr(ForegroundSgr(colour));
  textAttr_.foreground = colour;
}

void Door::DoorSetBackground(int colour) {
  if (colour < 0 || colour > kMaxBackground) return;
  if (callerColoursUnknown_) return SendColourInFull(textAttr_.foreground, colour);
  if (colour == textAttr_.background) return;
  if (!config_.LocalDisplayOff) SetLocalBackground(colour);
  textAttr_.background = colour;
  if (textAttr_.foreground == 7 && colour == 0) {
    SendSgr("0");
  } else {
    SendSgr(Decimal(kAnsiBackground[colour]));
  }
}

void Door::DoorSetColour(int foreground, int background) {
  if (foreground < 0 || foreground > kMaxForeground || background < 0 || background > kMaxBackground) return;
  if (callerColoursUnknown_) return SendColourInFull(foreground, background);
  const bool foregroundDiffers = foreground != textAttr_.foreground;
  const bool backgroundDiffers = background != textAttr_.background;
  if (!foregroundDiffers && !backgroundDiffers) return;
  if (!foregroundDiffers) return DoorSetBackground(background);
  if (!backgroundDiffers) return DoorSetForeground(foreground);
  if (!config_.LocalDisplayOff) {
    SetLocalForeground(foreground);
    SetLocalBackground(background);
  }
  if (foreground == 7 && background == 0) {
    SendSgr("0");
  } else {
    const SgrPrefix& prefix = ChooseSgrPrefix(foreground, textAttr_.foreground);
    std::string body(prefix.text);
    body += Decimal(kAnsiForeground[foreground % 8]);
    if (!(prefix.reset && background == 0)) body += ";" + Decimal(kAnsiBackground[background]);
    SendSgr(body);
  }
  textAttr_.foreground = foreground;
  textAttr_.background = background;
}

void Door::DoorShowFile(std::string_view name) {
  const bool previousEmulation = emulation_;
  emulation_ = true;
  std::uint8_t pauseKey = ' ';

  std::string fileName(name);
  if (name.find('.') == std::string_view::npos) {
    fileName = kMissingFileName;
    // Types above the table have no extension of their own: their search starts
    // with the bare name and then goes down the table.
    const int lastType = static_cast<int>(kShowFileExtensions.size()) - 1;
    int k = caller_.GraphicsLevel;
    bool found = false;
    if (k > lastType) {
      found = machine_.files().FileExists(name);
      if (found) fileName = name;
      k = lastType;
    }
    for (; !found && k >= 0; --k) {
      const std::string candidate = std::string(name) + std::string(ShowFileExtension(k));
      found = machine_.files().FileExists(candidate);
      if (found) fileName = candidate;
    }
  }

  std::unique_ptr<File> file = machine_.files().Open(fileName, OpenMode::kRead);
  if (!file) {
    DoorWriteLn("File " + std::string(name) + " missing - please inform sysop");
    emulation_ = previousEmulation;
    return;
  }

  // With MONO the door never sets the console's colours, so whatever a picture
  // leaves there would stay for the rest of the run; it gets this back.
  const std::uint8_t monoAttr = machine_.console().Attr();
  const std::int64_t size = file->Size();
  std::vector<char> chunk(kShowFileChunk);
  std::int64_t offset = 0;
  bool ended = false;
  while (!ended && offset < size) {
    const std::size_t got = file->ReadAt(offset, chunk.data(), chunk.size());
    if (got == 0) RaiseRuntimeError(fileName, "read failed at offset " + std::to_string(offset));
    std::string_view data(chunk.data(), got);
    if (const auto eof = data.find(kCtrlZ); eof != std::string_view::npos) {
      data = data.substr(0, eof);
      ended = true;
    }
    while (!data.empty()) {
      const std::string_view block = data.substr(0, kShowFileBlock);
      data.remove_prefix(block.size());
      if (!ShowPictureBlock(block, pauseKey)) {
        file.reset();
        if (!caller_.LocalMode) comPort_->PurgeOutput();
        // The picture's unfinished sequence goes with it, as its unsent bytes
        // go from the port: the line end below is the door's own.
        emulator_.DropSequence();
        DoorWriteLn();
        emulation_ = previousEmulation;
        // What reached the caller's terminal of the picture's colours is not
        // known any more: the next colour is sent whole.
        callerColoursUnknown_ = true;
        if (!config_.LocalColor && !config_.LocalDisplayOff) machine_.console().SetAttr(monoAttr);
        return;
      }
    }
    offset += static_cast<std::int64_t>(got);
  }
  file.reset();
  emulation_ = previousEmulation;
  CloseColour(monoAttr);
}

bool Door::ShowPictureBlock(std::string_view block, std::uint8_t& pauseKey) {
  // A picture looks for a key before each byte it sends. A byte with no key
  // waiting changes nothing, so from the first such byte the rest of the
  // block goes at once; before that, each waiting key is taken at its own
  // byte, with the bytes before it sent first: a picture of n bytes takes up
  // to n keys that were typed ahead, and stops or pauses exactly where a
  // Ctrl-C, Ctrl-K or Ctrl-S among them falls.
  std::size_t sent = 0;
  for (std::size_t at = 0; at < block.size(); ++at) {
    if (pauseKey != kCtrlS && !DoorKeyPressed()) break;
    if (at > sent) ShowFileBlock(block.substr(sent, at - sent));
    sent = at;
    if (const std::optional<std::uint8_t> key = TakeWaitingKey()) pauseKey = *key;
    // A Ctrl-S read as the key that ends a pause pauses again before the
    // next byte.
    if (pauseKey == kCtrlS) pauseKey = DoorReadKey();
    if (pauseKey == kCtrlK || pauseKey == kCtrlC) return false;
  }
  if (sent < block.size()) ShowFileBlock(block.substr(sent));
  return true;
}

void Door::CloseColour(std::uint8_t monoAttr) {
  // DoorSetForeground with the normal colour, remote part as ever; but the
  // local console is still where the picture left it, so the emulator, which
  // stands for the caller's terminal on this screen, carries out the same
  // sequence: a reset the caller gets is a reset here, and bold or blink the
  // caller keeps is kept here.
  const int closing = textAttr_.normalForeground;
  std::string body;
  if (callerColoursUnknown_) {
    body = FullColourSgr(closing, textAttr_.background);
  } else if (closing != textAttr_.foreground) {
    body = ForegroundSgr(closing);
  }
  if (!body.empty()) {
    SendSgr(body);
    if (!config_.LocalDisplayOff) {
      emulator_.Emulate(std::string(1, kEsc) + "[" + body + "m");
      textAttr_.localForeground = closing;
      if (body.front() == '0') textAttr_.localBackground = textAttr_.background;
    }
    textAttr_.foreground = closing;
    callerColoursUnknown_ = false;
  }
  if (!config_.LocalColor && !config_.LocalDisplayOff) machine_.console().SetAttr(monoAttr);
}

}  // namespace varn
