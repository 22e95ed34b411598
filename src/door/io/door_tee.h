// The door's output to its two sinks: the caller (unless the run is local)
// and the local screen (drawn, or its hidden cursor moved). Every output of
// the door goes through here, so the two sides always get the same text.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/io/caller_output.h"
#include "door/io/local_screen.h"
#include "door/startup/caller_info.h"

namespace varn {

class DoorTee {
 public:
  DoorTee(const CallerInfo& caller, CallerOutput& output, LocalScreen& screen)
      : caller_(caller), output_(output), screen_(screen) {}

  bool ToCaller() const { return !caller_.LocalMode; }

  void Write(std::string_view text) {
    if (ToCaller()) output_.Send(text);
    screen_.Show(text);
  }
  void WriteLn(std::string_view text) {
    if (ToCaller()) output_.WithHeld([&] {
        output_.Send(text);
        output_.Send("\r\n");
      });
    screen_.Show(text);
    screen_.Show("\r\n");
  }
  // A picture's bytes: straight to the port.
  void WriteByte(std::uint8_t c) {
    if (ToCaller()) output_.SendByte(c);
    screen_.ShowByte(c);
  }
  void WriteBlock(std::string_view block) {
    if (ToCaller()) output_.SendNow(block);
    screen_.ShowBlock(block);
  }
  // The caller's side only, for the sequences the local screen carries out
  // by its own calls (clear, cursor moves, colours).
  void Caller(std::string_view text) {
    if (ToCaller()) output_.Send(text);
  }
  void CallerSgr(std::string_view body) {
    if (ToCaller()) output_.SendSgr(body);
  }

 private:
  const CallerInfo& caller_;
  CallerOutput& output_;
  LocalScreen& screen_;
};

}  // namespace varn
