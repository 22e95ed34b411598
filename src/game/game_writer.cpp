#include "game/game_writer.h"

#include <array>
#include <string>
#include <utility>

#include "door/io/door.h"
#include "platform/text/numbers.h"

namespace varn {

namespace {

constexpr int kBlinkAdd = 16;  // DoorSetForeground's blinking colours are 16..31

// The characters between two colour codes go to the door as one text, so a
// screen reaches the port as a few texts rather than a call per character; the
// caller gets the same bytes. With the local screen off the hidden cursor is
// moved a character at a time, as single-character writes move it (a longer
// text that would pass column 80 leaves it where it was).
class DoorPipeSink : public PipeTextSink {
 public:
  explicit DoorPipeSink(Door& door) : door_(door), byCharacter_(door.config().LocalDisplayOff) {}
  void WriteChar(char c) override {
    run_ += c;
    if (byCharacter_) Flush();
  }
  void WriteText(std::string_view text) override {
    if (byCharacter_) {
      for (char c : text) WriteChar(c);
      return;
    }
    // Straight to the door, not copied first: the codes' texts come one run
    // between two codes at a time.
    Flush();
    door_.DoorWrite(text);
  }
  void SetColours(int background, int foreground, bool blink) override {
    Flush();
    door_.DoorSetBackground(background);
    door_.DoorSetForeground(foreground + (blink ? kBlinkAdd : 0));
  }
  // What is held goes out; called at the end of each text (never from a
  // destructor: a write may end the program).
  void Flush() {
    if (run_.empty()) return;
    door_.DoorWrite(run_);
    run_.clear();
  }

 private:
  Door& door_;
  const bool byCharacter_;
  std::string run_;
};

// Backtick codes as LORD stores them in names and prompts.
constexpr std::array<std::pair<char, int>, 15> kBacktickColours{{
    {'1', 1},
    {'2', 2},
    {'3', 3},
    {'4', 4},
    {'5', 5},
    {'6', 6},
    {'7', 7},
    {'8', 8},
    {'9', 9},
    {'0', 10},
    {'!', 11},
    {'@', 12},
    {'#', 13},
    {'$', 14},
    {'%', 15},
}};

constexpr std::string_view kMoreText = "|02<MORE>";
constexpr std::string_view kMoreBlank = "      ";  // as wide as "<MORE>"
constexpr std::int16_t kAnsiGraphics = 3;

}  // namespace

int BacktickColour(char c) {
  for (const auto& [code, colour] : kBacktickColours) {
    if (code == c) return colour;
  }
  return -1;
}

void GameWriter::WritePipeText(std::string_view text) {
  door_.WithRemoteHeld([&] {
    DoorPipeSink sink(door_);
    varn::WritePipeText(codes_, text, sink);
    sink.Flush();
  });
}

void GameWriter::WritePipeLine(std::string_view text) {
  door_.WithRemoteHeld([&] {
    WritePipeText(text);
    WritePipeText("\n\r");
  });
}

void GameWriter::WritePipeLines(std::initializer_list<std::string_view> lines) {
  door_.WithRemoteHeld([&] {
    for (std::string_view line : lines) WritePipeLine(line);
  });
}

void GameWriter::WriteBacktickText(std::string_view text, bool lineEnd) {
  door_.WithRemoteHeld([&] { WriteBacktickPieces(text, lineEnd); });
}

void GameWriter::WriteBacktickPieces(std::string_view text, bool lineEnd) {
  // A backtick before a character that is no code (or standing last, which
  // only a player's name can bring) is shown as it stands. The characters
  // between codes go to the door as one text each, straight from text.
  std::size_t pieceStart = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '`') continue;
    const int colour = BacktickColour(text[i + 1]);
    if (colour < 0) continue;
    if (i > pieceStart) door_.DoorWrite(text.substr(pieceStart, i - pieceStart));
    door_.DoorSetForeground(colour);
    pieceStart = i + 2;
    ++i;
  }
  const std::string_view piece = text.substr(pieceStart);
  if (lineEnd) {
    door_.DoorWriteLn(piece);
  } else if (!piece.empty()) {
    door_.DoorWrite(piece);
  }
}

void GameWriter::MorePrompt() {
  WritePipeLine(kMoreText);
  door_.DoorReadKey();
  if (graphicsMode_ == kAnsiGraphics) {
    door_.DoorGotoXY(door_.WhereX(), door_.WhereY() - 1);
    door_.DoorWriteLn(kMoreBlank);
  }
}

void GameWriter::BlankLine() { door_.DoorWriteLn(); }

std::string NumberText(std::int32_t n) { return DecimalText(n); }

}  // namespace varn
