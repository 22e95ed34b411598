#include "door/io/caller_output.h"

#include <algorithm>
#include <utility>

#include "comm/com_port.h"
#include "platform/text/ascii.h"

namespace varn {

void CallerOutput::SendOutOfLine(std::string_view text) {
  if (Joining()) {
    // Past the room left: held whole, then what is held goes on.
    held_.resize(heldSize_ + text.size());
    text.copy(held_.data() + heldSize_, text.size());
    heldSize_ += text.size();
    return SendHeld();
  }
  if (!port_.CarrierDetected()) return carrierLost_();
  if (holds_ > 0) {
    if (held_.size() < std::max(kMaxHeld, text.size())) held_.resize(std::max(kMaxHeld, text.size()));
    text.copy(held_.data(), text.size());
    heldSize_ = text.size();
    return;
  }
  port_.SendText(text);
}

void CallerOutput::SendNow(std::string_view block) { port_.SendText(block); }

void CallerOutput::SendByte(std::uint8_t c) { port_.SendByte(c); }

void CallerOutput::SendSgr(std::string_view body) {
  std::string sequence(1, ascii::kEsc);
  sequence += "[";
  sequence += body;
  sequence += "m";
  Send(sequence);
}

void CallerOutput::Purge() { port_.PurgeOutput(); }

void CallerOutput::SendHeld() {
  if (heldSize_ == 0) return;
  // Taken out first: a send that ends the program leaves nothing held behind.
  std::string text = std::exchange(held_, {});
  const std::size_t size = std::exchange(heldSize_, 0);
  port_.SendText(std::string_view(text.data(), size));
  held_ = std::move(text);  // its memory serves the next hold
  heldSize_ = 0;
}

void CallerOutput::ReleaseHeld() {
  if (--holds_ == 0) SendHeld();
}

void CallerOutput::DropHeld() {
  if (--holds_ == 0) heldSize_ = 0;
}

}  // namespace varn
