// --console-dump's file: the console's 25 rows as CP437 bytes and hex
// attributes, rewritten only when the console changed since the last flush.
#include "platform/host/console_dump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/devices/console.h"
#include "support/test_machine.h"

namespace varn::host {
namespace {

using test::TempDir;
using test::TestMachine;

// A blank row as a fresh console holds it: spaces in light grey on black.
std::string BlankRow() {
  std::string attrs;
  for (int i = 0; i < 80; ++i) attrs += "07";
  return std::string(80, ' ') + '\t' + attrs + '\n';
}

TEST(ConsoleDump, RowsOfBytesThenAttributesInHex) {
  TestMachine m;
  Console& console = m->console();
  console.SetAttr(0x1E);
  console.Write("A");
  console.GotoXY(80, 2);  // the last column (on row 25 the wrap would scroll)
  console.SetAttr(0x8C);
  console.WriteChar(0xDB);

  const std::string text = ConsoleDumpText(console);
  std::string first = BlankRow();
  first[0] = 'A';
  first.replace(81, 2, "1E");
  std::string second = BlankRow();
  second[79] = '\xDB';
  second.replace(81 + 79 * 2, 2, "8C");
  std::string expected = first + second;
  for (int row = 3; row <= 25; ++row) expected += BlankRow();
  EXPECT_EQ(text, expected);
}

TEST(ConsoleDump, WrittenAtAFlushOnlyWhenTheConsoleChanged) {
  TestMachine m;
  TempDir dir;
  const std::filesystem::path path = dir / "console.txt";
  ConsoleDump dump(*m, path.string());

  dump.Flush();  // the first flush writes the screen as it is
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(dir.Read("console.txt").substr(0, 81), std::string(80, ' ') + '\t');

  std::filesystem::remove(path);
  dump.Flush();  // nothing changed: nothing written
  EXPECT_FALSE(std::filesystem::exists(path));

  m->console().Write("Hi");
  dump.Flush();
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(dir.Read("console.txt").substr(0, 3), "Hi ");
}

}  // namespace
}  // namespace varn::host
