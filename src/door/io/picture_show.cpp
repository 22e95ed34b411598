// The picture show: DoorShowFile's search by the caller's terminal type, the
// file sent a block at a time with the pause keys looked for before each byte,
// and the colours closed after it.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door/io/door.h"
#include "door/io/door_output.h"
#include "platform/devices/console.h"
#include "platform/dos/files.h"
#include "platform/machine/machine.h"
#include "platform/machine/program_end.h"
#include "platform/text/ascii.h"
#include "platform/text/numbers.h"

namespace varn {

namespace {

constexpr std::string_view kMissingFileName = "ERROR";
constexpr std::size_t kShowFileChunk = 16 * kShowFileBlock;
constexpr std::array<std::string_view, 6> kShowFileExtensions{"", "", ".ASC", ".ANS", ".MUS", ".ANS"};

}  // namespace

std::string_view ShowFileExtension(int terminalType) {
  if (terminalType < 0 || terminalType >= static_cast<int>(kShowFileExtensions.size())) return {};
  return kShowFileExtensions[terminalType];
}

void Door::DoorShowFile(std::string_view name) {
  const bool previousEmulation = screen_.Emulation();
  screen_.SetEmulation(true);
  std::uint8_t pauseKey = ' ';

  std::string fileName(name);
  if (name.find('.') == std::string_view::npos) {
    fileName = kMissingFileName;
    // Types above the table have no extension of their own: their search starts
    // with the bare name and then goes down the table.
    const int lastType = static_cast<int>(kShowFileExtensions.size()) - 1;
    int k = records_.caller.GraphicsLevel;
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

  OpenResult opened = machine_.files().TryOpen(fileName, OpenMode::kRead);
  // A picture that is there but cannot be read (its permissions, an I/O
  // error, no descriptor left) is no missing picture: the sysop is told why.
  if (opened.failure == OpenFailure::kRefused) RaiseRuntimeError(fileName, "cannot be opened: " + opened.reason);
  std::unique_ptr<File> file = std::move(opened.file);
  if (!file) {
    DoorWriteLn("File " + std::string(name) + " missing - please inform sysop");
    screen_.SetEmulation(previousEmulation);
    return;
  }

  // With MONO the door never sets the console's colours, so whatever a picture
  // leaves there would stay for the rest of the run; it gets this back.
  const std::uint8_t monoAttr = screen_.console().Attr();
  const std::int64_t size = file->Size();
  std::vector<char> chunk(kShowFileChunk);
  std::int64_t offset = 0;
  bool ended = false;
  while (!ended && offset < size) {
    const std::size_t got = file->ReadAt(offset, chunk.data(), chunk.size());
    if (got == 0) RaiseRuntimeError(fileName, "read failed at offset " + DecimalText(offset));
    std::string_view data(chunk.data(), got);
    if (const auto eof = data.find(static_cast<char>(ascii::kCtrlZ)); eof != std::string_view::npos) {
      data = data.substr(0, eof);
      ended = true;
    }
    while (!data.empty()) {
      const std::string_view block = data.substr(0, kShowFileBlock);
      data.remove_prefix(block.size());
      if (!ShowPictureBlock(block, pauseKey)) {
        file.reset();
        if (tee_.ToCaller()) output_.Purge();
        // The picture's unfinished sequence goes with it, as its unsent bytes
        // go from the port: the line end below is the door's own.
        screen_.emulator().DropSequence();
        DoorWriteLn();
        screen_.SetEmulation(previousEmulation);
        // What reached the caller's terminal of the picture's colours is not
        // known any more: the next colour is sent whole.
        records_.textAttr.callerUnknown = true;
        if (!records_.config.LocalColor && screen_.DisplayOn()) screen_.console().SetAttr(monoAttr);
        return;
      }
    }
    offset += static_cast<std::int64_t>(got);
  }
  file.reset();
  screen_.SetEmulation(previousEmulation);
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
    if (pauseKey != ascii::kCtrlS && !DoorKeyPressed()) break;
    if (at > sent) ShowFileBlock(block.substr(sent, at - sent));
    sent = at;
    if (const std::optional<std::uint8_t> key = TakeWaitingKey()) pauseKey = *key;
    // A Ctrl-S read as the key that ends a pause pauses again before the
    // next byte.
    if (pauseKey == ascii::kCtrlS) pauseKey = DoorReadKey();
    if (pauseKey == ascii::kCtrlK || pauseKey == ascii::kCtrlC) return false;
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
  const int closing = records_.textAttr.normalForeground;
  std::string body;
  if (records_.textAttr.callerUnknown) {
    body = FullColourSgr(closing, records_.textAttr.background);
  } else if (closing != records_.textAttr.foreground) {
    body = ForegroundSgr(closing, records_.textAttr.foreground, records_.textAttr.background);
  }
  if (!body.empty()) {
    tee_.CallerSgr(body);
    if (screen_.DisplayOn()) {
      screen_.emulator().Emulate(std::string(1, ascii::kEsc) + "[" + body + "m");
      screen_.NoteColours(closing, body.front() == '0' ? records_.textAttr.background : screen_.Background());
    }
    records_.textAttr.foreground = closing;
    records_.textAttr.callerUnknown = false;
  }
  if (!records_.config.LocalColor && screen_.DisplayOn()) screen_.console().SetAttr(monoAttr);
}

}  // namespace varn
