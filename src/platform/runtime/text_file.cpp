#include "platform/runtime/text_file.h"

#include "platform/dos/files.h"
#include "platform/machine/machine.h"
#include "platform/machine/program_end.h"
#include "platform/text/numbers.h"

namespace varn {

std::optional<std::string> ReadTextInput(Machine& machine, std::string_view dosPath, std::string_view shownName) {
  const std::string name = shownName.empty() ? ShownPath(dosPath) : std::string(shownName);
  OpenResult opened = machine.files().TryOpen(dosPath, OpenMode::kRead);
  switch (opened.failure) {
    case OpenFailure::kNone:
      break;
    case OpenFailure::kMissing:
      return std::nullopt;
    case OpenFailure::kNotRegular:
      machine.LogLine(name + ": " + opened.reason + ", not a file");
      return std::nullopt;
    case OpenFailure::kRefused:
      RaiseRuntimeError(name, "cannot be opened: " + opened.reason);
  }
  File& file = *opened.file;
  // The size the open saw: text input is read once, as it was then.
  const std::int64_t size = opened.size >= 0 ? opened.size : file.Size();
  if (size < 0) RaiseRuntimeError(name, "cannot tell the file's size");
  if (size > kMaxTextInput)
    RaiseRuntimeError(name, "too large for a text file (" + DecimalText(size) + " bytes; at most " +
                                DecimalText(kMaxTextInput) + " are read)");
  std::string contents(static_cast<std::size_t>(size), '\0');
  if (!contents.empty() && file.ReadAt(0, contents.data(), contents.size()) != contents.size()) {
    const std::string why = file.ReadFailure();
    RaiseRuntimeError(name, why.empty() ? "read error" : "read error (" + why + ")");
  }
  return contents;
}

TextReader::TextReader(std::string contents) : data_(std::move(contents)) {
  const auto z = data_.find(kEndOfFile);
  end_ = z == std::string::npos ? data_.size() : z;
}

std::string TextReader::ReadLine() {
  std::string line;
  while (pos_ < end_) {
    const char c = data_[pos_++];
    if (c == '\r') {
      if (pos_ < end_ && data_[pos_] == '\n') ++pos_;
      return line;
    }
    if (c == '\n') return line;
    if (line.size() < kMaxLine) line.push_back(c);
  }
  return line;
}

std::vector<std::string> ReadTextLines(std::string_view contents) {
  TextReader reader{std::string(contents)};
  std::vector<std::string> lines;
  while (!reader.Eof()) lines.push_back(reader.ReadLine());
  return lines;
}

void TextWriter::WriteLine(std::string_view line) {
  data_.append(line);
  data_.append("\r\n");
}

}  // namespace varn
