// Telnet framing on the caller's socket: on connect the door offers what BBS
// servers offer (it echoes and suppresses go-ahead, and asks the client to
// suppress go-ahead too), so clients go to character mode without local echo;
// other negotiation is answered (8-bit clean) or refused; every IAC command and
// subnegotiation, and the NUL or LF after CR, is taken out of the input; IAC is
// doubled on output. No negotiation byte ever reaches the program as a key.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/host/lines/socket_line.h"

namespace varn::host {

// Telnet's command bytes and the options this side knows.
inline constexpr std::uint8_t kTelnetIac = 255;
inline constexpr std::uint8_t kTelnetDont = 254;
inline constexpr std::uint8_t kTelnetDo = 253;
inline constexpr std::uint8_t kTelnetWont = 252;
inline constexpr std::uint8_t kTelnetWill = 251;
inline constexpr std::uint8_t kTelnetSb = 250;
inline constexpr std::uint8_t kTelnetSe = 240;
inline constexpr std::uint8_t kOptionBinary = 0;
inline constexpr std::uint8_t kOptionEcho = 1;
inline constexpr std::uint8_t kOptionSuppressGoAhead = 3;

// The input side: a state machine over the received bytes, calling out for
// each data byte and each negotiation. Holds only its state.
class TelnetDecoder {
 public:
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void Data(std::uint8_t byte) = 0;
    virtual void Negotiate(std::uint8_t verb, std::uint8_t option) = 0;
  };

  void Feed(std::uint8_t byte, Sink& sink);

 private:
  enum class State { kData, kCr, kIac, kOption, kSub, kSubIac };
  State state_ = State::kData;
  std::uint8_t verb_ = 0;
};

// The answers: what we agree to do (WILL) and what we let the peer do (DO).
class TelnetOptions {
 public:
  // The opening offer (WILL ECHO, WILL SUPPRESS-GO-AHEAD, DO
  // SUPPRESS-GO-AHEAD) as wire bytes; the options count as on from now, and
  // the peer's acknowledgement or refusal gets no reply.
  std::string Offer();
  // The reply to a request, as a verb, or 0 for none (the state is already
  // so, or the request answers our own offer).
  std::uint8_t Answer(std::uint8_t verb, std::uint8_t option);
  bool local(std::uint8_t option) const { return local_[option]; }
  bool remote(std::uint8_t option) const { return remote_[option]; }

 private:
  std::array<bool, 256> local_{};
  std::array<bool, 256> remote_{};
  // Offers sent and not yet answered.
  std::array<bool, 256> localOffered_{};
  std::array<bool, 256> remoteOffered_{};
};

class TelnetLine : public SocketLine, private TelnetDecoder::Sink {
 public:
  TelnetLine(Sys& sys, int fd) : SocketLine(sys, fd) {}
  const TelnetOptions& options() const { return options_; }

 protected:
  void OnActivate() override;
  void Decode(const std::uint8_t* data, std::size_t count) override;
  void Encode(const std::uint8_t* data, std::size_t count) override;

 private:
  void Data(std::uint8_t byte) override { PushInput(byte); }
  void Negotiate(std::uint8_t verb, std::uint8_t option) override;

  TelnetDecoder decoder_;
  TelnetOptions options_;
};

}  // namespace varn::host
