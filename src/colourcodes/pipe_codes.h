// Pipe colour codes: "|" followed by a background and a foreground character,
// the colour format of every stored text of both programs. The decoding lives
// here once; each program's writer is a sink that applies the colours its way.
#pragma once

#include <array>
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
int DecodePipeDigit(char c);

void ApplyPipeCode(PipeCodes& codes, char b, char f, PipeTextSink& sink);

// Walks text: a "|" with two characters after it is a code; the characters
// between codes go to the sink as one text each. A "|" among the last two
// characters has no code to read and is written as text, with what follows it.
void WritePipeText(PipeCodes& codes, std::string_view text, PipeTextSink& sink);

}  // namespace varn
