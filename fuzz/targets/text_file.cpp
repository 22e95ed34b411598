// The DOS text-file reader and the number readers, on any bytes: every line
// keeps its limit, never holds a line end, and reading past the end is empty.
// links: varn_platform
#include "platform/runtime/text_file.h"

#include "platform/text/numbers.h"
#include "support/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varn;
  const std::string_view text = fuzz::AsText(data, size);
  const std::vector<std::string> lines = ReadTextLines(text);
  for (const std::string& line : lines) {
    fuzz::Check(line.size() <= TextReader::kMaxLine, "line.size() <= TextReader::kMaxLine");
    fuzz::Check(line.find_first_of("\r\n") == std::string::npos, "a line end inside a line");
    fuzz::Check(line.find(TextReader::kEndOfFile) == std::string::npos, "Ctrl-Z inside a line");
    (void)ParseNumber(line);
    (void)ParseLeadingNumber(line);
  }
  fuzz::Check(lines.size() <= size + 1, "lines.size() <= size + 1");

  TextReader reader{std::string(text)};
  std::size_t count = 0;
  while (!reader.Eof() && count <= size) {
    (void)reader.ReadLine();
    ++count;
  }
  fuzz::Check(reader.Eof(), "reader.Eof()");
  fuzz::Check(reader.ReadLine().empty(), "reader.ReadLine().empty()");

  // Whatever the reader takes apart, the writer puts back as CR LF lines.
  TextWriter writer;
  for (const std::string& line : lines) writer.WriteLine(line);
  fuzz::Check(ReadTextLines(writer.Contents()) == lines, "written lines read back differently");
  return 0;
}
