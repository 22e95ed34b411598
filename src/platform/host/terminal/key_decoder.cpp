// Key sequences of xterm-like terminals and the Linux console, decoded into PC keys.
#include "platform/host/terminal/key_decoder.h"

#include <utility>

#include "platform/devices/keyboard.h"
#include "platform/host/session/cp437.h"
#include "platform/text/ascii.h"

namespace varn::host {

namespace {

using ascii::kDel;
using ascii::kEsc;
using ascii::kNul;
constexpr std::uint8_t kBackspace = ascii::kBs;

// "ESC [ n ~" keys: the VT220 editing keypad and function keys, as xterm, rxvt
// and the Linux console number them.
constexpr std::pair<int, std::uint8_t> kTildeKeys[] = {
    {1, scan::kHome}, {2, scan::kIns}, {3, scan::kDel}, {4, scan::kEnd}, {5, scan::kPgUp}, {6, scan::kPgDn},
    {7, scan::kHome}, {8, scan::kEnd}, {11, scan::kF1}, {12, scan::kF2}, {13, scan::kF3},  {14, scan::kF4},
    {15, scan::kF5},  {17, scan::kF6}, {18, scan::kF7}, {19, scan::kF8}, {20, scan::kF9},  {21, scan::kF10},
};

// "ESC [ x" and "ESC O x" keys (cursor keys in normal and application mode,
// xterm's F1..F4 and Home/End).
constexpr std::pair<char, std::uint8_t> kLetterKeys[] = {
    {'A', scan::kUp},  {'B', scan::kDown}, {'C', scan::kRight}, {'D', scan::kLeft}, {'H', scan::kHome},
    {'F', scan::kEnd}, {'P', scan::kF1},   {'Q', scan::kF2},    {'R', scan::kF3},   {'S', scan::kF4},
};

// "ESC [ [ x": the Linux console's F1..F5.
constexpr std::pair<char, std::uint8_t> kLinuxFunctionKeys[] = {
    {'A', scan::kF1}, {'B', scan::kF2}, {'C', scan::kF3}, {'D', scan::kF4}, {'E', scan::kF5},
};

template <typename Table, typename Key>
std::uint8_t Look(const Table& table, Key key) {
  for (const auto& [k, scanCode] : table)
    if (k == key) return scanCode;
  return 0;
}

struct Utf8Lead {
  std::uint8_t first, last, valueBits;
  int following;
};
// 0xC0, 0xC1 and 0xF5 up never begin a valid character.
constexpr Utf8Lead kUtf8Leads[] = {
    {0xC2, 0xDF, 0x1F, 1},
    {0xE0, 0xEF, 0x0F, 2},
    {0xF0, 0xF4, 0x07, 3},
};

bool IsFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool IsParameter(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }

}  // namespace

void KeyboardSink::Key(std::uint8_t key) { keyboard_.Push(key); }
void KeyboardSink::ExtendedKey(std::uint8_t scanCode) { keyboard_.PushExtended(scanCode); }

void KeyDecoder::Reset() {
  state_ = State::kGround;
  collected_.clear();
  overflow_ = false;
  utf8Remaining_ = 0;
}

void KeyDecoder::Feed(std::string_view bytes, std::int64_t nowMs) {
  Tick(nowMs);  // an ESC that waited too long was a key before these bytes came
  for (char c : bytes) Byte(static_cast<std::uint8_t>(c), nowMs);
}

std::int64_t KeyDecoder::WakeAtMs() const {
  if (state_ == State::kGround || state_ == State::kUtf8) return IdleState::kNever;
  return escSinceMs_ + kLoneEscWaitMs;
}

void KeyDecoder::Tick(std::int64_t nowMs) {
  if (state_ == State::kGround || state_ == State::kUtf8) return;
  if (nowMs - escSinceMs_ < kLoneEscWaitMs) return;
  // Esc pressed alone, or Esc and then keys typed one by one: keys as typed.
  const std::string typed = collected_;
  Reset();
  sink_.Key(kEsc);
  for (char c : typed) Ground(static_cast<std::uint8_t>(c), nowMs);
}

void KeyDecoder::Byte(std::uint8_t b, std::int64_t nowMs) {
  // ESC acts in every state: it starts a sequence, and a sequence cut short by
  // it is dropped (an ESC waiting alone was the Esc key).
  if (b == kEsc) {
    if (state_ == State::kEscape) sink_.Key(kEsc);
    Reset();
    state_ = State::kEscape;
    escSinceMs_ = nowMs;
    return;
  }
  switch (state_) {
    case State::kGround:
      Ground(b, nowMs);
      return;
    case State::kEscape:
      if (b == '[') {
        state_ = State::kCsi;
        collected_.push_back('[');
      } else if (b == 'O') {
        state_ = State::kSs3;
        collected_.push_back('O');
      } else {
        // Alt and a key (ESC prefix): the PC has no such key; give both.
        Reset();
        sink_.Key(kEsc);
        Ground(b, nowMs);
      }
      return;
    case State::kCsi:
      if (b == '[' && collected_ == "[") {
        state_ = State::kLinuxFunction;
        collected_.push_back('[');
      } else if (IsFinal(b)) {
        DispatchCsi(b);
        Reset();
      } else if (b >= 0x20 && b < 0x40) {
        if (collected_.size() < kMaxCollected) {
          collected_.push_back(static_cast<char>(b));
        } else {
          overflow_ = true;
        }
      } else {
        Reset();  // not a key sequence after all
        Ground(b, nowMs);
      }
      return;
    case State::kSs3:
      if (IsFinal(b)) {
        DispatchSs3(b);
        Reset();
      } else if (IsParameter(b) && collected_.size() < kMaxCollected) {
        collected_.push_back(static_cast<char>(b));  // old xterm modifiers: ESC O 5 P
      } else {
        Reset();
        Ground(b, nowMs);
      }
      return;
    case State::kLinuxFunction:
      if (const std::uint8_t scanCode = Look(kLinuxFunctionKeys, static_cast<char>(b)))
        sink_.ExtendedKey(scanCode);
      Reset();
      return;
    case State::kUtf8:
      if ((b & 0xC0) != 0x80) {  // the character was cut short: drop it
        Reset();
        Ground(b, nowMs);
        return;
      }
      codePoint_ = (codePoint_ << 6) | (b & 0x3F);
      if (--utf8Remaining_ == 0) {
        Reset();
        if (const auto byte = UnicodeToCp437(codePoint_); byte && *byte != kNul) sink_.Key(*byte);
      }
      return;
  }
}

void KeyDecoder::Ground(std::uint8_t b, std::int64_t nowMs) {
  if (b == kEsc) {
    Byte(b, nowMs);
  } else if (b == kNul) {
    // Ctrl-Space: a NUL in the PC's buffer would start an extended key.
  } else if (b == kDel) {
    sink_.Key(kBackspace);  // the Backspace key of Linux terminals sends DEL
  } else if (b < 0x80) {
    sink_.Key(b);
  } else {
    // A UTF-8 lead byte: its range gives the bytes that follow and its own bits.
    for (const Utf8Lead& lead : kUtf8Leads) {
      if (b >= lead.first && b <= lead.last) {
        state_ = State::kUtf8;
        codePoint_ = b & lead.valueBits;
        utf8Remaining_ = lead.following;
        return;
      }
    }
    // other bytes (stray continuation bytes, invalid leads) are not characters
  }
}

void KeyDecoder::DispatchCsi(std::uint8_t final) {
  const std::string params = collected_.substr(1);
  if (overflow_) return;
  for (char c : params)
    if (c < '0' || c > ';') return;  // a private leader or an intermediate: a report, not a key
  if (final == '~') {
    int number = 0;
    for (char c : params) {
      if (c == ';') break;  // modifiers follow; the PC key is the same
      if (c == ':') return;
      number = number * 10 + (c - '0');
      if (number > 99) return;
    }
    if (const std::uint8_t scanCode = Look(kTildeKeys, number)) sink_.ExtendedKey(scanCode);
    return;
  }
  if (const std::uint8_t scanCode = Look(kLetterKeys, static_cast<char>(final))) sink_.ExtendedKey(scanCode);
}

void KeyDecoder::DispatchSs3(std::uint8_t final) {
  if (const std::uint8_t scanCode = Look(kLetterKeys, static_cast<char>(final))) sink_.ExtendedKey(scanCode);
}

}  // namespace varn::host
