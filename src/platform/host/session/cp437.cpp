// The CP437 glyph table and its inverse, built once from one array.
#include "platform/host/session/cp437.h"
#include "platform/text/ascii.h"

#include <algorithm>
#include <array>
#include <utility>

namespace varn::host {

namespace {

// Glyphs of the IBM PC character ROM, in byte order.
constexpr std::array<char32_t, 256> kGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Characters a terminal may send for a glyph of the code page that Unicode
// also spells another way (the code page's Greek letters double as symbols).
constexpr std::pair<char32_t, std::uint8_t> kLookAlikes[] = {
    {0x03B2, 0xE1},  // Greek beta for the sharp s the code page shows there
    {0x03BC, 0xE6},  // Greek mu for the micro sign
    {0x2126, 0xEA},  // ohm sign for Omega
    {0x2211, 0xE4},  // n-ary sum for Sigma
    {0x2208, 0xEE},  // element of, for epsilon
    {0x00F8, 0xED},  // o with stroke, for phi (the empty-set look)
};

struct Tables {
  std::array<std::string, 256> utf8;
  std::array<std::pair<char32_t, std::uint8_t>, 256> sorted;  // for the way back
  Tables() {
    for (int b = 0; b < 256; ++b) {
      utf8[b] = EncodeUtf8(kGlyphs[b]);
      sorted[b] = {kGlyphs[b], static_cast<std::uint8_t>(b)};
    }
    // 0x00 and 0x20 both show a blank: the way back gives 0x20.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first < b.first : a.second > b.second;
    });
  }
};

const Tables& TheTables() {
  static const Tables tables;  // immutable once built
  return tables;
}

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t byte) { return kGlyphs[byte]; }

std::string_view Cp437ToUtf8(std::uint8_t byte) { return TheTables().utf8[byte]; }

std::optional<std::uint8_t> UnicodeToCp437(char32_t codePoint) {
  const auto& sorted = TheTables().sorted;
  const auto it = std::lower_bound(sorted.begin(), sorted.end(), codePoint,
                                   [](const auto& entry, char32_t cp) { return entry.first < cp; });
  if (it != sorted.end() && it->first == codePoint) return it->second;
  for (const auto& [alike, byte] : kLookAlikes)
    if (alike == codePoint) return byte;
  return std::nullopt;
}

std::string EncodeUtf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

namespace {
using ascii::kDel;
using ascii::kEsc;
bool IsControl(std::uint8_t byte) { return byte < 0x20 || byte == kDel; }
}  // namespace

void Utf8OutputStream::Put(std::uint8_t byte, std::string& out) {
  // ESC acts from any state: it always starts a new sequence.
  if (byte == kEsc) {
    out.push_back(static_cast<char>(byte));
    state_ = State::kEscape;
    return;
  }
  switch (state_) {
    case State::kText:
      // ASCII and the controls are the same bytes in both; only 80h-FFh differ.
      if (byte < 0x80) out.push_back(static_cast<char>(byte));
      else out.append(Cp437ToUtf8(byte));
      return;
    case State::kEscape:
      out.push_back(static_cast<char>(byte));
      if (byte == '[') {
        state_ = State::kSequence;
        params_.clear();
        overflow_ = false;
      } else {
        state_ = State::kText;  // a two-byte sequence, or a stray ESC
      }
      return;
    case State::kSequence:
      out.push_back(static_cast<char>(byte));
      if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::kText;
        if (byte == 'J' && params_ == "2" && !overflow_) out.append("\x1b[H");
      } else if (byte >= 0x20 && byte < 0x40) {
        if (params_.size() < kMaxCollected) params_.push_back(static_cast<char>(byte));
        else overflow_ = true;
      }
      return;
  }
}

std::optional<std::uint8_t> Utf8InputStream::Put(std::uint8_t byte) {
  if (continuations_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
      if (--continuations_ > 0) return std::nullopt;
      if (codePoint_ < minimum_ || codePoint_ > 0x10FFFF) return std::nullopt;  // overlong or out of range
      const auto cp437 = UnicodeToCp437(codePoint_);
      if (!cp437 || IsControl(*cp437)) return std::nullopt;
      return cp437;
    }
    continuations_ = 0;  // cut short: this byte starts afresh
  }
  if (byte < 0x80) return byte;
  if ((byte & 0xE0) == 0xC0) {
    codePoint_ = byte & 0x1F;
    continuations_ = 1;
    minimum_ = 0x80;
  } else if ((byte & 0xF0) == 0xE0) {
    codePoint_ = byte & 0x0F;
    continuations_ = 2;
    minimum_ = 0x800;
  } else if ((byte & 0xF8) == 0xF0) {
    codePoint_ = byte & 0x07;
    continuations_ = 3;
    minimum_ = 0x10000;
  }
  // A stray continuation byte or an invalid lead byte is dropped.
  return std::nullopt;
}

}  // namespace varn::host
