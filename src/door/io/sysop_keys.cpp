// What each of the sysop's function keys does.
#include "door/io/sysop_keys.h"

#include "door/io/time_limit.h"
#include "platform/text/ascii.h"

namespace varn {

namespace {

// Holds a flag at a value and puts the old value back on every way out, the
// program's end included.
struct ScopedFlag {
  bool& flag;
  bool previous;
  ScopedFlag(bool& f, bool value) : flag(f), previous(f) { flag = value; }
  ~ScopedFlag() { flag = previous; }
  ScopedFlag(const ScopedFlag&) = delete;
  ScopedFlag& operator=(const ScopedFlag&) = delete;
};

}  // namespace

void SysopKeys::Chat() {
  const ScopedFlag chatting(inChat_, true);
  actions_.chat();
}

std::uint8_t SysopKeys::Press(int number) {
  switch (number) {
    case 1:
      actions_.toggleHelp();
      break;
    case 2:
      if (inChat_) return 0;
      Chat();
      return ascii::kCtrlC;  // to the reader, the chat ends as a Ctrl-C
    case 7:
      actions_.adjustTime(TimeLimit::kSysopStepMinutes);
      break;
    case 8:
      actions_.adjustTime(static_cast<std::int16_t>(-TimeLimit::kSysopStepMinutes));
      break;
    case 10:
      actions_.eject();
      break;
    default:
      break;  // F3 to F6 and F9 do nothing
  }
  return 0;
}

}  // namespace varn
