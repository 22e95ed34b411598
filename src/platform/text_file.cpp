#include "platform/text_file.h"

namespace varn {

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
