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

}  // namespace varn::host
