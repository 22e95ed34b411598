#include "platform/host/telnet.h"

namespace varn::host {

namespace {

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kNul = 0;

// What this side does itself, and what it lets the peer do.
bool WeWill(std::uint8_t option) {
  return option == kOptionEcho || option == kOptionSuppressGoAhead || option == kOptionBinary;
}
bool PeerMay(std::uint8_t option) { return option == kOptionSuppressGoAhead || option == kOptionBinary; }

}  // namespace

void TelnetDecoder::Feed(std::uint8_t byte, Sink& sink) {
  switch (state_) {
    case State::kCr:
      state_ = State::kData;
      if (byte == kNul) return;  // CR NUL is a bare CR on the wire
      [[fallthrough]];
    case State::kData:
      if (byte == kTelnetIac) {
        state_ = State::kIac;
      } else {
        if (byte == kCr) state_ = State::kCr;
        sink.Data(byte);
      }
      return;
    case State::kIac:
      if (byte == kTelnetIac) {
        state_ = State::kData;
        sink.Data(kTelnetIac);
      } else if (byte >= kTelnetWill) {
        verb_ = byte;
        state_ = State::kOption;
      } else if (byte == kTelnetSb) {
        state_ = State::kSub;
      } else {
        state_ = State::kData;  // NOP, GA, AYT, break and the rest: commands, never keys
      }
      return;
    case State::kOption:
      state_ = State::kData;
      sink.Negotiate(verb_, byte);
      return;
    case State::kSub:
      if (byte == kTelnetIac) state_ = State::kSubIac;
      return;
    case State::kSubIac:
      state_ = byte == kTelnetSe ? State::kData : State::kSub;
      return;
  }
}

std::uint8_t TelnetOptions::Answer(std::uint8_t verb, std::uint8_t option) {
  // Replies only change of state, so two agreeing sides never loop.
  switch (verb) {
    case kTelnetDo:
      if (!WeWill(option)) return kTelnetWont;
      if (local_[option]) return 0;
      local_[option] = true;
      return kTelnetWill;
    case kTelnetDont:
      if (!local_[option]) return 0;
      local_[option] = false;
      return kTelnetWont;
    case kTelnetWill:
      if (!PeerMay(option)) return kTelnetDont;
      if (remote_[option]) return 0;
      remote_[option] = true;
      return kTelnetDo;
    case kTelnetWont:
      if (!remote_[option]) return 0;
      remote_[option] = false;
      return kTelnetDont;
    default:
      return 0;
  }
}

void TelnetLine::Decode(const std::uint8_t* data, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) decoder_.Feed(data[i], *this);
}

void TelnetLine::Negotiate(std::uint8_t verb, std::uint8_t option) {
  const std::uint8_t reply = options_.Answer(verb, option);
  if (reply == 0) return;
  const char bytes[3] = {static_cast<char>(kTelnetIac), static_cast<char>(reply), static_cast<char>(option)};
  QueueRaw(bytes, sizeof bytes);
}

void TelnetLine::Encode(std::uint8_t byte) {
  if (byte == kTelnetIac) SocketLine::Encode(kTelnetIac);
  SocketLine::Encode(byte);
}

}  // namespace varn::host
