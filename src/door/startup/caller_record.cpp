/*
 * Splits a name in one pass; the first space switches to the last name for good.
 */
#include "door/startup/caller_record.h"

namespace varn {

std::pair<std::string, std::string> SplitCallerName(std::string_view name) {
  std::pair<std::string, std::string> split;
  bool inLast = false;
  for (const char c : name) {
    if (c == ' ') {
      inLast = true;
      continue;
    }
    std::string& part = inLast ? split.second : split.first;
    // Each part is capped separately, so an overlong first name still leaves the last name intact.
    if (part.size() < kMaxDoorText) part.push_back(c);
  }
  return split;
}

}  // namespace varn
