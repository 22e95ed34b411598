// Helpers for the game's in-process tests: times of day whose reseed gives the
// draws a case needs, and the texts of the game's lines as the screen shows them.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "game/random_draw.h"
#include "platform/devices/clock.h"

namespace varn::game_test {

// The first time from 12:00:00.00 on whose reseed makes want() true.
inline TimeOfDay TimeWhere(const std::function<bool(RandomGenerator&)>& want, int startSecond = 0) {
  for (int second = startSecond; second < 60; ++second) {
    for (int hundredths = 0; hundredths < 100; ++hundredths) {
      const TimeOfDay time{12, 0, second, hundredths};
      RandomGenerator random;
      random.Reseed(time);
      if (want(random)) return time;
    }
  }
  throw std::logic_error("no time of day gives those draws");
}

// A time whose first draw of n is d.
inline TimeOfDay FirstDraw(std::uint32_t n, int d, int startSecond = 0) {
  return TimeWhere([=](RandomGenerator& r) { return r.RandomDraw(n) == d; }, startSecond);
}

// A stored text as the screen shows it: pipe codes dropped.
inline std::string Shown(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '|' && i + 2 < text.size()) {
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out;
}

inline std::size_t Count(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

}  // namespace varn::game_test
