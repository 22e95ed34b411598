#include "platform/runtime/text_file.h"

#include <gtest/gtest.h>

#include <vector>

namespace varn {
namespace {

struct LinesCase {
  const char* name;
  std::string contents;
  std::vector<std::string> lines;
};

TEST(TextReader, LineEndsAndEndOfFile) {
  const std::string longLine(300, 'x');
  const std::vector<LinesCase> cases = {
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"lone LF", "one\ntwo\n", {"one", "two"}},
      {"lone CR", "one\rtwo", {"one", "two"}},
      {"LF CR is two ends", "one\n\rtwo", {"one", "", "two"}},
      {"Ctrl-Z inside a line", "one\r\ntw\x1Ao\r\nthree", {"one", "tw"}},
      {"300-byte line keeps 255", longLine + "\r\nnext", {std::string(255, 'x'), "next"}},
      {"CR CR LF", "one\r\r\ntwo", {"one", "", "two"}},
      {"Ctrl-Z first", "\x1Aone\r\n", {}},
      {"255 bytes kept whole", std::string(255, 'y') + "\r\n", {std::string(255, 'y')}},
      {"no final line end", "last", {"last"}},
      {"empty file", "", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadTextLines(c.contents), c.lines) << c.name;
  }
}

TEST(TextReader, PastTheEndGivesEmptyLines) {
  TextReader reader("only\r\n");
  EXPECT_EQ(reader.ReadLine(), "only");
  EXPECT_TRUE(reader.Eof());
  EXPECT_EQ(reader.ReadLine(), "");
  EXPECT_EQ(reader.ReadLine(), "");
}

TEST(TextWriter, CrLfAndNoEndMark) {
  TextWriter writer;
  writer.WriteLine("a");
  writer.WriteLine("");
  EXPECT_EQ(writer.Contents(), "a\r\n\r\n");
}

}  // namespace
}  // namespace varn
