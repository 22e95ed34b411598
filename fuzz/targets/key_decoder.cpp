// The sysop's terminal key decoder on any bytes: the keys come out the same
// whether the bytes arrive at once, one by one, or cut anywhere, and an ESC
// left waiting is finished by the clock.
// links: varn_platform_host
#include "platform/host/terminal/key_decoder.h"

#include "support/fuzz_machine.h"

namespace {

class Recorder : public varn::host::KeySink {
 public:
  void Key(std::uint8_t key) override { keys.push_back(static_cast<char>(key)); }
  void ExtendedKey(std::uint8_t scanCode) override {
    keys.push_back('\0');
    keys.push_back(static_cast<char>(scanCode));
  }
  std::string keys;
};

std::string Decode(std::string_view text, std::size_t cut) {
  Recorder keys;
  varn::host::KeyDecoder decoder(keys);
  if (cut == 0) {
    for (const char c : text) decoder.Feed(std::string_view(&c, 1), 1000);
  } else {
    decoder.Feed(text.substr(0, cut), 1000);
    decoder.Feed(text.substr(cut), 1000);
  }
  decoder.Tick(1000 + varn::host::KeyDecoder::kLoneEscWaitMs + 1);
  return keys.keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varn;
  const std::string_view text = fuzz::AsText(data, size);
  const std::string whole = Decode(text, text.size());
  fuzz::Check(Decode(text, 0) == whole, "byte by byte decodes differently");
  if (size > 1)
    fuzz::Check(Decode(text, 1 + data[0] % (size - 1)) == whole, "cut in two decodes differently");
  return 0;
}
