#include "platform/runtime/line_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/devices/keyboard.h"
#include "platform/machine/host_link.h"
#include "support/scripted_host.h"
#include "support/test_machine.h"

namespace varn {
namespace {

std::string Trimmed(const std::string& row) { return row.substr(0, row.find_last_not_of(' ') + 1); }

struct EditCase {
  const char* name;
  std::string keys;      // typed after the previous line
  std::string expected;  // the line returned
  std::string row;       // what the echo leaves on the screen's first row
};

TEST(LineInput, EditingKeys) {
  const std::string f1 = std::string("\0;", 2);  // F1: 0 then scan code 59 (';')
  const EditCase cases[] = {
      {"plain text", "Seth Able\r", "Seth Able", "Seth Able"},
      {"backspace deletes one", "abc\bd\r", "abd", "abd"},
      {"Ctrl-S deletes one", "abc\x13\x13x\r", "ax", "ax"},
      {"backspace on an empty line", "\b\ba\r", "a", "a"},
      {"Esc deletes all", "abc\x1bxy\r", "xy", "xy"},
      {"Ctrl-A deletes all", "abc\x01z\r", "z", "z"},
      {"Ctrl-D recalls one", "\x04\x04\r", "pr", "pr"},
      {"Ctrl-F recalls the rest", "p\x06\r", "previous", "previous"},
      {"Ctrl-D over a changed start", "xy\x04\r", "xye", "xye"},
      {"Ctrl-D past the previous end", "previous!\x04\r", "previous!", "previous!"},
      {"other controls ignored", "a\tb\x02\x07\x1a\r", "ab", "ab"},
      {"extended keys ignored whole", "a" + f1 + "b\r", "ab", "ab"},
      {"high CP437 bytes are text", "\x82t\xe9\r", "\x82t\xe9", "\x82t\xe9"},
      {"Enter alone", "\r", "", ""},
  };
  for (const auto& c : cases) {
    test::TestMachine m;
    LineInput input;
    m->keyboard().Push("previous\r");
    ASSERT_EQ(input.ReadLine(*m), "previous");
    m->console().ClearScreen();
    m->keyboard().Push(c.keys);
    EXPECT_EQ(input.ReadLine(*m), c.expected) << c.name;
    EXPECT_EQ(Trimmed(m->console().RowText(1)), c.row) << c.name;
    EXPECT_EQ(m->console().WhereX(), 1) << c.name;
    EXPECT_EQ(m->console().WhereY(), 2) << c.name;
    EXPECT_EQ(m->console().BeepCount(), 0) << c.name;
  }
}

TEST(LineInput, KeysArrivingInPiecesGiveTheSameLine) {
  const std::string f10 = std::string("\0D", 2);  // extended key: 0, then scan code 68
  const std::string keys = "ab" + f10 +
                           "c\bd\x1b"
                           "ef\x04g\r";
  for (std::size_t cut = 0; cut <= keys.size(); ++cut) {
    test::TestMachine m;
    // The keys arrive in pieces, one piece each time the machine waits.
    test::ScriptedHost host;
    for (const std::string& piece : {keys.substr(0, cut), keys.substr(cut)})
      host.AtWait([&m, piece] { m->keyboard().Push(piece); });
    m->SetHost(&host);
    LineInput input;
    EXPECT_EQ(input.ReadLine(*m), "efg") << "cut at " << cut;
    EXPECT_EQ(Trimmed(m->console().RowText(1)), "efg") << "cut at " << cut;
  }
}

TEST(LineInput, At126CharactersFurtherOnesAreIgnoredButEditingWorks) {
  test::TestMachine m;
  LineInput input;
  m->keyboard().Push(std::string(130, 'a') + "\bb\r");
  const std::string line = input.ReadLine(*m);
  EXPECT_EQ(line, std::string(125, 'a') + "b");
  EXPECT_EQ(LineInput::kMaxLength, 126u);
  // Ctrl-F recall stops at the limit too (the line is at most that already).
  m->keyboard().Push("x\x06\r");
  EXPECT_EQ(input.ReadLine(*m).size(), 126u);
}

TEST(LineInput, EchoUsesTheAttributeInForceAfterThePrompt) {
  test::TestMachine m;
  LineInput input;
  Console& console = m->console();
  console.Write("Name: ");
  console.SetAttr(0x0A);
  m->keyboard().Push("Ab\r");
  EXPECT_EQ(input.ReadLine(*m), "Ab");
  EXPECT_EQ(console.At(7, 1), (Cell{'A', 0x0A}));
  EXPECT_EQ(console.At(8, 1), (Cell{'b', 0x0A}));
  EXPECT_EQ(console.At(1, 1).attr, 0x07);
}

TEST(LineInput, ErasingAWrappedLineGoesBackUpARow) {
  test::TestMachine m;
  LineInput input;
  Console& console = m->console();
  console.Write(std::string(75, '>'));
  m->keyboard().Push(
      "0123456789\x1b"
      "ok\r");
  EXPECT_EQ(input.ReadLine(*m), "ok");
  EXPECT_EQ(console.RowText(1), std::string(75, '>') + "ok   ");
  EXPECT_EQ(Trimmed(console.RowText(2)), "");
  EXPECT_EQ(console.WhereY(), 2);
}

TEST(LineInput, EnterOnTheBottomRowScrollsTheWindow) {
  test::TestMachine m;
  LineInput input;
  Console& console = m->console();
  console.SetWindow(1, 24);
  console.GotoXY(1, 24);
  console.Write("> ");
  m->keyboard().Push("last\r");
  EXPECT_EQ(input.ReadLine(*m), "last");
  EXPECT_EQ(Trimmed(console.RowText(23)), "> last");
  EXPECT_EQ(console.WhereY(), 24);
  EXPECT_EQ(console.WhereX(), 1);
}

}  // namespace
}  // namespace varn
