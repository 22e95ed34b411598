// DOS text files, the one reader and one writer every part uses.
// Reading: a line ends at CR (an LF right after it is skipped) or at a lone LF;
// Ctrl-Z ends the file; a line keeps at most 255 bytes and the rest of it is
// skipped; reading past the end gives empty lines.
// Writing: CR LF after each line, no end-of-file mark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varn {

class Machine;

// Every text file the programs read (VARN.CFG, INFO.<node>, a control file, a
// drop file) is a few lines; a larger one is refused rather than read whole
// into memory (a 3 GB file at a drop file's name, a device that never ends).
constexpr std::int64_t kMaxTextInput = std::int64_t{1} << 20;

// The whole of a text input file, or nothing when it is missing. Something at
// its name that is no regular file (a FIFO, a directory) counts as missing, with
// a door-log line saying what is there. A file that is there but will not open
// or read, or is larger than kMaxTextInput, ends the run with a run-time error
// naming it (shownName, else the path as messages show it) and the reason.
std::optional<std::string> ReadTextInput(Machine& machine, std::string_view dosPath,
                                         std::string_view shownName = {});

class TextReader {
 public:
  static constexpr std::size_t kMaxLine = 255;
  static constexpr char kEndOfFile = 26;

  explicit TextReader(std::string contents);
  std::string ReadLine();
  bool Eof() const { return pos_ >= end_; }

 private:
  std::string data_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;  // the first Ctrl-Z, or the size
};

// All lines of a text file's contents, by the reader's rules.
std::vector<std::string> ReadTextLines(std::string_view contents);

class TextWriter {
 public:
  void WriteLine(std::string_view line);
  void Write(std::string_view text) { data_.append(text); }
  const std::string& Contents() const { return data_; }

 private:
  std::string data_;
};

}  // namespace varn
