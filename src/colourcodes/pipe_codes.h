// Pipe colour codes: "|" followed by a background and a foreground character,
// the colour format of every stored text of both programs. The decoding lives
// here once; each program's writer is a sink that applies the colours its way.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace varn {

class PipeTextSink {
 public:
  virtual ~PipeTextSink() = default;
  virtual void WriteChar(char c) = 0;
  // The characters between two codes at once; a sink that writes texts
  // cheaper than characters takes them so.
  virtual void WriteText(std::string_view text) {
    for (char c : text) WriteChar(c);
  }
  // background 0-7, foreground 0-15, blink from a background character of 8-F.
  virtual void SetColours(int background, int foreground, bool blink) = 0;
};

struct PipeCodes {
  // The most recent colour-setting code, and the pair that "00" remembers and
  // "FF" recalls; both start as two NULs.
  std::array<char, 2> LastPipeCode{'\0', '\0'};
  std::array<char, 2> SavedPipeCode{'\0', '\0'};
};

// "A".."F" give 10..15, digits 0..9, anything else (lower case, NUL) 0.
constexpr int DecodePipeDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// The code "|bf" carried out: "00" saves the last code, "FF" recalls it, any
// other sets the sink's colours.
template <typename Sink>
void ApplyPipeCodeTo(PipeCodes& codes, char b, char f, Sink& sink) {
  if (b == '0' && f == '0') {
    codes.SavedPipeCode = codes.LastPipeCode;
    return;
  }
  if (b == 'F' && f == 'F') {
    b = codes.SavedPipeCode[0];
    f = codes.SavedPipeCode[1];
  }
  codes.LastPipeCode = {b, f};
  int background = DecodePipeDigit(b);
  const bool blink = background >= 8;
  if (blink) background -= 8;
  sink.SetColours(background, DecodePipeDigit(f), blink);
}

// Walks text: a "|" with two characters after it is a code; the characters
// between codes go to the sink as one text each. A "|" among the last two
// characters has no code to read and is written as text, with what follows it.
// For a sink of a final type its calls are made directly (and inlined).
template <typename Sink>
void ScanPipeText(PipeCodes& codes, std::string_view text, Sink& sink) {
  const std::size_t size = text.size();
  // Past this a "|" reads no code.
  const std::size_t lastCode = size < 3 ? 0 : size - 2;
  std::size_t i = 0;
  while (i < size) {
    if (text[i] == '|' && i < lastCode) {
      ApplyPipeCodeTo(codes, text[i + 1], text[i + 2], sink);
      i += 3;
      continue;
    }
    // The text runs to the next "|" if it reads a code, else to the end.
    std::size_t end = text.find('|', i + 1);
    if (end >= lastCode) end = size;
    sink.WriteText(text.substr(i, end - i));
    i = end;
  }
}

void ApplyPipeCode(PipeCodes& codes, char b, char f, PipeTextSink& sink);
void WritePipeText(PipeCodes& codes, std::string_view text, PipeTextSink& sink);

}  // namespace varn
