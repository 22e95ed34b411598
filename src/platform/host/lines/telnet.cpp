#include "platform/host/lines/telnet.h"

#include <cstring>

namespace varn::host {

namespace {

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;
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
      // CR NUL and CR LF are what a client sends for the Enter key: one CR.
      if (byte == kNul || byte == kLf) return;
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

std::string TelnetOptions::Offer() {
  struct Opening {
    std::uint8_t verb, option;
  };
  // What BBS telnet servers open with: the client then sends each key as it is
  // typed and leaves the echo to the door.
  static constexpr Opening kOpening[] = {
      {kTelnetWill, kOptionEcho},
      {kTelnetWill, kOptionSuppressGoAhead},
      {kTelnetDo, kOptionSuppressGoAhead},
  };
  std::string wire;
  for (const Opening& o : kOpening) {
    wire += {static_cast<char>(kTelnetIac), static_cast<char>(o.verb), static_cast<char>(o.option)};
    if (o.verb == kTelnetWill) {
      local_[o.option] = localOffered_[o.option] = true;
    } else {
      remote_[o.option] = remoteOffered_[o.option] = true;
    }
  }
  return wire;
}

std::uint8_t TelnetOptions::Answer(std::uint8_t verb, std::uint8_t option) {
  // Replies only change of state, so two agreeing sides never loop; the answer
  // to an offer of ours (either way) is never answered again.
  switch (verb) {
    case kTelnetDo:
      localOffered_[option] = false;
      if (!WeWill(option)) return kTelnetWont;
      if (local_[option]) return 0;
      local_[option] = true;
      return kTelnetWill;
    case kTelnetDont:
      if (localOffered_[option]) {
        localOffered_[option] = local_[option] = false;
        return 0;
      }
      if (!local_[option]) return 0;
      local_[option] = false;
      return kTelnetWont;
    case kTelnetWill:
      remoteOffered_[option] = false;
      if (!PeerMay(option)) return kTelnetDont;
      if (remote_[option]) return 0;
      remote_[option] = true;
      return kTelnetDo;
    case kTelnetWont:
      if (remoteOffered_[option]) {
        remoteOffered_[option] = remote_[option] = false;
        return 0;
      }
      if (!remote_[option]) return 0;
      remote_[option] = false;
      return kTelnetDont;
    default:
      return 0;
  }
}

void TelnetLine::OnActivate() {
  const std::string offer = options_.Offer();
  QueueRaw(offer.data(), offer.size());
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

void TelnetLine::Encode(const std::uint8_t* data, std::size_t count) {
  // Runs up to and with each IAC go as they are, and the IAC once more.
  const std::uint8_t* end = data + count;
  while (data < end) {
    const auto* iac =
        static_cast<const std::uint8_t*>(std::memchr(data, kTelnetIac, static_cast<std::size_t>(end - data)));
    const std::uint8_t* stop = iac ? iac + 1 : end;
    SocketLine::Encode(data, static_cast<std::size_t>(stop - data));
    if (iac) SocketLine::Encode(iac, 1);
    data = stop;
  }
}

}  // namespace varn::host
