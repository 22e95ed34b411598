// Code page 437, the PC's character set, against Unicode: every one of the 256
// bytes has a glyph (the control bytes too, as the PC's video memory shows them),
// so text shown through this table can never act on the real terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varn::host {

// The glyph of a CP437 byte. 0x00 shows as a blank, 0xFF as a no-break space.
char32_t Cp437ToUnicode(std::uint8_t byte);
// The same glyph as UTF-8 (one to three bytes).
std::string_view Cp437ToUtf8(std::uint8_t byte);
// The CP437 byte showing a character, when the code page has it. U+0020 gives
// 0x20 (not the blank of 0x00); a few look-alikes that terminals send for the
// Greek letters of the code page are accepted too.
std::optional<std::uint8_t> UnicodeToCp437(char32_t codePoint);

// UTF-8 of one code point (no check for surrogates: callers pass glyphs).
std::string EncodeUtf8(char32_t codePoint);

// A caller's line to a plain UTF-8 terminal, the way out: text bytes become
// their glyphs as UTF-8 (the table above); control bytes and escape sequences
// pass unchanged, since they are the terminal's commands. A bare ESC[2J gets an
// ESC[H after it: a BBS terminal homes the cursor on a clear, a plain one does not.
class Utf8OutputStream {
 public:
  // Appends what one byte of the PC's output becomes on the wire.
  void Put(std::uint8_t byte, std::string& out);

  // Parameters kept of one control sequence; longer ones are no bare clear.
  static constexpr std::size_t kMaxCollected = 16;

 private:
  enum class State { kText, kEscape, kSequence };
  State state_ = State::kText;
  std::string params_;
  bool overflow_ = false;
};

// The way in: UTF-8 from the caller's terminal as CP437 bytes. A character
// the code page has no glyph for is dropped, and so is one whose glyph is a
// control byte's (a typed smiley must not act as Ctrl-A); a malformed
// sequence is dropped and decoding starts afresh at the next lead byte.
class Utf8InputStream {
 public:
  // One received byte; the CP437 byte when it completes a character with a glyph.
  std::optional<std::uint8_t> Put(std::uint8_t byte);

 private:
  char32_t codePoint_ = 0;
  int continuations_ = 0;  // still to come of the current character
  char32_t minimum_ = 0;   // the least code point its length may encode
};

}  // namespace varn::host
