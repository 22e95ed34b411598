// The sysop's keys and the chat as parts of their own: what each F key runs
// and hands the reader, the chat flag on every way out, and the chat's rows,
// word wrap and colours on a recording terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door_fixture.h"
#include "door/io/sysop_chat.h"
#include "door/io/sysop_keys.h"
#include "door/recording_terminal.h"
#include "platform/devices/console.h"
#include "platform/machine/program_end.h"

namespace varn::test {
namespace {

// The keys' actions written down as letters: h help, c chat, +5/-5, e eject.
struct KeysRig {
  std::string ran;
  std::function<void()> duringChat;
  SysopKeys keys{SysopKeys::Actions{[this] { ran += "h"; },
                                    [this] {
                                      ran += "c";
                                      if (duringChat) duringChat();
                                    },
                                    [this](std::int16_t minutes) { ran += (minutes > 0 ? "+" : "") + std::to_string(minutes); },
                                    [this] { ran += "e"; }}};
};

TEST(SysopKeys, EachFunctionKey) {
  struct Case {
    int number;
    std::string ran;
    int key;
  };
  const Case cases[] = {{1, "h", 0},  {2, "c", 3}, {3, "", 0},  {4, "", 0}, {5, "", 0},
                        {6, "", 0},   {7, "+5", 0}, {8, "-5", 0}, {9, "", 0}, {10, "e", 0}};
  for (const Case& c : cases) {
    KeysRig rig;
    EXPECT_EQ(rig.keys.Press(c.number), c.key) << "F" << c.number;
    EXPECT_EQ(rig.ran, c.ran) << "F" << c.number;
    EXPECT_FALSE(rig.keys.InChat()) << "F" << c.number;
  }
}

TEST(SysopKeys, TheChatFlagWhileItRunsAndOnEveryWayOut) {
  // F2 inside the chat opens no second one; the flag goes when the chat ends,
  // normally or by the program's end (a carrier lost in it).
  for (bool endsTheProgram : {false, true}) {
    KeysRig rig;
    bool inChatDuring = false;
    std::uint8_t nestedKey = 99;
    rig.duringChat = [&] {
      inChatDuring = rig.keys.InChat();
      nestedKey = rig.keys.Press(2);
      if (endsTheProgram) EndProgram(0);
    };
    if (endsTheProgram) {
      EXPECT_THROW(rig.keys.Press(2), ProgramEnd);
    } else {
      EXPECT_EQ(rig.keys.Press(2), 3);
    }
    EXPECT_TRUE(inChatDuring) << endsTheProgram;
    EXPECT_EQ(nestedKey, 0) << "F2 in a chat";
    EXPECT_EQ(rig.ran, "c") << "one chat";
    EXPECT_FALSE(rig.keys.InChat()) << "ends the program: " << endsTheProgram;
  }
}

// A chat on a recording terminal over a console of its own (window rows
// 1-24, as the door sets it), the sysop's keys typed; the rows 19-24 as they
// stand when the keys run out, before the ESC that ends it.
struct ChatRun {
  Console console;
  RecordingTerminal terminal{console};
  std::string rowsBeforeEsc;
  explicit ChatRun(std::string_view sysopKeys, std::string_view callerKeys = {}) {
    console.SetWindow(1, 24);
    terminal.Type(sysopKeys);
    terminal.Type(callerKeys, true);
    terminal.outOfKeys = [this] {
      if (rowsBeforeEsc.empty()) rowsBeforeEsc = ScreenRows(console, 19, 24);
    };
    SysopChat chat(terminal);
    chat.Run();
  }
};

const std::string kTitle = " The SYSOP wants to chat with you.       [ESC] to exit.";

TEST(SysopChat, RowsAsTheKeysLeaveThem) {
  std::string nineWords;
  for (int i = 0; i < 7; ++i) nineWords += "abcdefghi ";
  std::string nineWordsCut = "\xAF" + nineWords;
  nineWordsCut.pop_back();
  struct Case {
    const char* name;
    std::string keys;
    std::vector<std::string> rows;  // 19 to 24
  };
  const Case cases[] = {
      {"first words", "hi there", {kTitle, "\xAFhi there", "", "", "", ""}},
      {"backspace takes the character back", "hex\bllo", {kTitle, "\xAFhello", "", "", "", ""}},
      // The fourth letter of "hello" passes column 75: the unfinished word
      // leaves the line and carries on at the next.
      {"the unfinished word wraps", nineWords + "hello", {kTitle, nineWordsCut, "hello", "", "", ""}},
      {"a word with no space before it breaks where it is",
       std::string(80, 'x'),
       {kTitle, "\xAF" + std::string(74, 'x'), std::string(6, 'x'), "", "", ""}},
      // After the carried word the line holds no space: the word breaks where
      // it is, written once.
      {"a word carried and then run on past column 75",
       "a " + std::string(140, 'x'),
       {kTitle, "\xAF" "a", std::string(75, 'x'), std::string(65, 'x'), "", ""}},
      {"entering row 22 clears the lower half", "a\rb\rc", {kTitle, "\xAF" "a", "\xAF" "b", "\xAF" "c", "", ""}},
      {"a return on row 24 goes on from row 19",
       "\r\r\r\r\rhi",
       {"\xAFhi", "", "", "\xAF", "\xAF", "\xAF"}},
  };
  for (const Case& c : cases) {
    ChatRun run(c.keys);
    std::string want;
    for (const std::string& row : c.rows) want += row + "\n";
    EXPECT_EQ(run.rowsBeforeEsc, want) << c.name;
    EXPECT_EQ(ScreenRows(run.console, 19, 24), std::string(6, '\n')) << c.name << ": rows 19-24 blank after the ESC";
  }
}

TEST(SysopChat, OpensAndClosesInTheNormalColours) {
  ChatRun run("");
  const std::vector<std::string> opening = {"goto 1,19", "colour 0,6", "text",      "eol",      "colour 7,0",
                                            "goto 1,20", "eol",        "goto 1,21", "eol",      "goto 1,22",
                                            "eol",       "goto 1,23",  "eol",       "goto 1,24", "eol",
                                            "goto 1,20", "text",       "fg 11"};
  ASSERT_GE(run.terminal.calls.size(), opening.size());
  EXPECT_EQ(std::vector<std::string>(run.terminal.calls.begin(), run.terminal.calls.begin() + opening.size()),
            opening);
  const std::vector<std::string> closing = {"colour 7,0", "goto 1,19", "eol", "goto 1,20", "eol", "goto 1,21", "eol",
                                            "goto 1,22",  "eol",       "goto 1,23", "eol",   "goto 1,24", "eol"};
  EXPECT_EQ(std::vector<std::string>(run.terminal.calls.end() - closing.size(), run.terminal.calls.end()), closing);
}

TEST(SysopChat, EachSideInItsColourOnlyWhenTheSideChanges) {
  ChatRun run("ss", "cc");
  std::vector<std::string> colours;
  for (const std::string& call : run.terminal.calls)
    if (call.rfind("fg ", 0) == 0) colours.push_back(call);
  // The sysop's colour at the opening, the caller's at the first c, the
  // sysop's again for the ESC.
  EXPECT_EQ(colours, (std::vector<std::string>{"fg 11", "fg 14", "fg 11"}));
  EXPECT_NE(run.terminal.texts.find("sscc\x1b"), std::string::npos) << ::testing::PrintToString(run.terminal.texts);
}

}  // namespace
}  // namespace varn::test
