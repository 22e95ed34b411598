// The setup program's console writer: pipe-coded text straight onto the local
// console's attribute, key and line input from the local keyboard.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "colourcodes/pipe_codes.h"
#include "platform/runtime/line_input.h"

namespace varn {

class Machine;

class SetupConsole : private PipeTextSink {
 public:
  // Text lines written through the writer are cut to this, line end included.
  static constexpr std::size_t kMaxLine = 255;

  // Takes over the console as the program finds it: a graphics mode is switched
  // to 80x25 colour text, and the attribute under the cursor (blink cleared) is
  // the one in force until the first pipe code.
  explicit SetupConsole(Machine& machine);

  void ConsoleWritePipeText(std::string_view text);
  // The text, then LF CR; the joined text is cut to kMaxLine characters.
  void ConsoleWritePipeLine(std::string_view text);
  // The same for a line joined from pieces (a label and the value shown after
  // it): each piece is walked on its own, so a code cut off by the end of a
  // piece is shown as text and takes none of the next piece's characters, nor
  // the line end's.
  void ConsoleWritePipeLineOf(std::initializer_list<std::string_view> pieces);
  void ConsoleApplyPipeCode(char b, char f);
  // "<MORE>" in green and one key; nothing is erased afterwards.
  void ConsoleMorePrompt();
  // One key, not echoed. An extended key comes back as 0 with its scan code
  // taken too, so the scan code never reaches the next prompt as a letter.
  std::uint8_t ConsoleReadKey();
  // One echoed line of at most 126 characters, without its line end.
  std::string ConsoleReadLine();

  // Blanks in the attribute in force, cursor home.
  void ClearScreen();
  // Text as it is, no codes obeyed, then CR LF.
  void WritePlainLine(std::string_view text);

  const PipeCodes& codes() const { return codes_; }

 private:
  void WriteChar(char c) override;
  void SetColours(int background, int foreground, bool blink) override;

  Machine& machine_;
  PipeCodes codes_;
  LineInput lineInput_;
};

}  // namespace varn
