#include "door/io/caller_output.h"

#include <utility>

#include "comm/com_port.h"
#include "platform/text/ascii.h"

namespace varn {

namespace {
// Held output goes on past this much: a screen is a few KiB at most.
constexpr std::size_t kMaxHeld = 8192;
}  // namespace

void CallerOutput::Send(std::string_view text) {
  if (Joining()) {
    held_ += text;
    return Joined();
  }
  if (!port_.CarrierDetected()) return carrierLost_();
  if (holds_ > 0) {
    held_ = text;
    return;
  }
  port_.SendText(text);
}

void CallerOutput::SendNow(std::string_view block) { port_.SendText(block); }

void CallerOutput::SendByte(std::uint8_t c) { port_.SendByte(c); }

void CallerOutput::SendSgr(std::string_view body) {
  if (Joining()) {
    held_.append("\x1b[", 2).append(body) += 'm';  // built where it is held
    return Joined();
  }
  std::string sequence(1, ascii::kEsc);
  sequence += "[";
  sequence += body;
  sequence += "m";
  Send(sequence);
}

void CallerOutput::Purge() { port_.PurgeOutput(); }

void CallerOutput::Joined() {
  if (held_.size() >= kMaxHeld) SendHeld();
}

void CallerOutput::SendHeld() {
  if (held_.empty()) return;
  // Taken out first: a send that ends the program leaves nothing held behind.
  std::string text = std::exchange(held_, {});
  port_.SendText(text);
  text.clear();
  held_ = std::move(text);  // its memory serves the next hold
}

void CallerOutput::ReleaseHeld() {
  if (--holds_ == 0) SendHeld();
}

void CallerOutput::DropHeld() {
  if (--holds_ == 0) held_.clear();
}

}  // namespace varn
