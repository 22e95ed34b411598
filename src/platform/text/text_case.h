// DOS upper-casing: a..z to A..Z, every other byte unchanged. Names, keys,
// paths and the words of the start-up files are compared this way.
#pragma once

#include <string>
#include <string_view>

namespace varn {

char UpCase(char c);
std::string UpCase(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace varn
