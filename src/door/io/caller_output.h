// The caller's side of the door's output: text to the port with the carrier
// looked at first, the hold that gathers a screen's pieces into one send, and
// the SGR sequences. A lost carrier runs the ending it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace varn {

class ComPort;

class CallerOutput {
 public:
  CallerOutput(ComPort& port, std::function<void()> carrierLost)
      : port_(port), carrierLost_(std::move(carrierLost)) {}

  // Text for the caller, after a look at the carrier (held while a hold runs).
  // Text that joins a hold with room for it is only copied: the path every
  // piece of a screen after its first takes.
  void Send(std::string_view text) {
    if (Joining() && heldSize_ + text.size() <= kMaxHeld) return Hold(text);
    SendOutOfLine(text);
  }
  // Straight to the port, as a picture's bytes go: the next key wait notices a
  // lost carrier.
  void SendNow(std::string_view block);
  void SendByte(std::uint8_t c);
  // ESC [ body m.
  void SendSgr(std::string_view body);
  // Throws away what the port has not sent yet.
  void Purge();

  // Runs write with what it sends held and sent to the port as one text at
  // its end (at the outermost, when nested), so a line of colour codes and
  // short texts crosses the serial stack once, not once a piece. The caller
  // gets the same bytes. Only for output: write never looks for keys.
  template <typename Write>
  void WithHeld(Write&& write) {
    ++holds_;
    try {
      write();
    } catch (...) {
      DropHeld();  // the program is ending (the carrier went): no one to send to
      throw;
    }
    ReleaseHeld();
  }

 private:
  // Held output goes on once it reaches this much: a screen is a few KiB at most.
  static constexpr std::size_t kMaxHeld = 8192;

  // Output joins what is held: the carrier was looked at for the first held
  // text, and nothing that could change it runs before the held texts go.
  bool Joining() const { return holds_ > 0 && heldSize_ > 0; }
  // Text on the end of what is held, which has room for it (string_view::copy:
  // an empty text may have no data at all).
  void Hold(std::string_view text) {
    text.copy(held_.data() + heldSize_, text.size());
    heldSize_ += text.size();
    if (heldSize_ == kMaxHeld) SendHeld();
  }
  void SendOutOfLine(std::string_view text);
  void SendHeld();
  void ReleaseHeld();
  void DropHeld();

  ComPort& port_;
  std::function<void()> carrierLost_;
  // Output collected while WithHeld runs: the first heldSize_ bytes of held_,
  // whose memory (kMaxHeld bytes, or more for a longer text) is kept from one
  // screen to the next.
  int holds_ = 0;
  std::string held_;
  std::size_t heldSize_ = 0;
};

}  // namespace varn
