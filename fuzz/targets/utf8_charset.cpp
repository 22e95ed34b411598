// The caller's line in UTF-8 mode on any bytes: the way in keeps every ASCII
// byte and makes no other byte below 80h (a glyph never becomes a control);
// the way out, read back the way in, gives the PC's bytes again.
// links: varn_platform_host
#include <algorithm>
#include <string>

#include "platform/host/session/cp437.h"
#include "support/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using varn::fuzz::Check;
  using namespace varn::host;

  // Any bytes a caller's terminal sends.
  Utf8InputStream in;
  std::string keys;
  std::size_t ascii = 0, asciiKeys = 0;
  for (std::size_t i = 0; i < size; ++i) {
    ascii += data[i] < 0x80;
    if (const auto b = in.Put(data[i])) keys.push_back(static_cast<char>(*b));
  }
  for (const char k : keys) asciiKeys += static_cast<std::uint8_t>(k) < 0x80;
  Check(keys.size() <= size, "more keys than bytes");
  Check(asciiKeys == ascii, "an ASCII byte was lost, or a glyph became a control or a letter");

  // Any bytes the PC sends, without escape sequences: out as UTF-8 and back.
  if (std::find(data, data + size, 0x1B) == data + size) {
    Utf8OutputStream out;
    std::string wire;
    for (std::size_t i = 0; i < size; ++i) out.Put(data[i], wire);
    Utf8InputStream back;
    std::string pc;
    for (const char c : wire)
      if (const auto b = back.Put(static_cast<std::uint8_t>(c))) pc.push_back(static_cast<char>(*b));
    Check(pc == std::string(reinterpret_cast<const char*>(data), size), "a PC byte did not come back through its glyph");
  }
  return 0;
}
