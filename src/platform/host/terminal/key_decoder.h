// The sysop's terminal's key bytes as PC keys: escape sequences of xterm and the
// Linux console become extended keys (0 + scan code), UTF-8 characters become
// their CP437 byte, and a lone ESC becomes 27 once no sequence follows it soon.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine/host_link.h"

namespace varn {
class Keyboard;
}

namespace varn::host {

class KeySink {
 public:
  virtual ~KeySink() = default;
  virtual void Key(std::uint8_t key) = 0;
  virtual void ExtendedKey(std::uint8_t scanCode) = 0;
};

// Puts decoded keys into the machine's keyboard buffer.
class KeyboardSink : public KeySink {
 public:
  explicit KeyboardSink(Keyboard& keyboard) : keyboard_(keyboard) {}
  void Key(std::uint8_t key) override;
  void ExtendedKey(std::uint8_t scanCode) override;

 private:
  Keyboard& keyboard_;
};

class KeyDecoder {
 public:
  // An ESC with nothing after it for this long is the Esc key. Terminals send a
  // sequence in one write, so its bytes arrive together; a person cannot type
  // Esc and then '[' this fast.
  static constexpr std::int64_t kLoneEscWaitMs = 60;
  // Sequence parameters beyond this are not a key: the sequence is dropped.
  static constexpr std::size_t kMaxCollected = 16;

  explicit KeyDecoder(KeySink& sink) : sink_(sink) {}

  // Bytes as they came from the terminal, at the clock's time nowMs.
  void Feed(std::string_view bytes, std::int64_t nowMs);
  // Finishes a pending ESC once its wait is over.
  void Tick(std::int64_t nowMs);
  // When Tick will have a pending ESC to finish (IdleState::kNever: none).
  std::int64_t WakeAtMs() const;
  bool Pending() const { return state_ != State::kGround; }

 private:
  enum class State { kGround, kEscape, kCsi, kSs3, kLinuxFunction, kUtf8 };

  void Byte(std::uint8_t b, std::int64_t nowMs);
  void Ground(std::uint8_t b, std::int64_t nowMs);
  void DispatchCsi(std::uint8_t final);
  void DispatchSs3(std::uint8_t final);
  void Reset();

  KeySink& sink_;
  State state_ = State::kGround;
  std::int64_t escSinceMs_ = 0;
  std::string collected_;  // the sequence after ESC (for CSI: after ESC [)
  bool overflow_ = false;
  char32_t codePoint_ = 0;
  int utf8Remaining_ = 0;
};

}  // namespace varn::host
