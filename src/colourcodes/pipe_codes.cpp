#include "colourcodes/pipe_codes.h"

namespace varn {

int DecodePipeDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

void ApplyPipeCode(PipeCodes& codes, char b, char f, PipeTextSink& sink) {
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

void WritePipeText(PipeCodes& codes, std::string_view text, PipeTextSink& sink) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '|' && i + 2 < text.size()) {
      ApplyPipeCode(codes, text[i + 1], text[i + 2], sink);
      i += 3;
    } else {
      std::size_t end = text.find('|', i + 1);
      if (end == std::string_view::npos || end + 2 >= text.size()) end = text.size();
      sink.WriteText(text.substr(i, end - i));
      i = end;
    }
  }
}

}  // namespace varn
