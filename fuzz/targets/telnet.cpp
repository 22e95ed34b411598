// Telnet framing of the caller's socket on any bytes: no negotiation byte gets
// through as a key, data framed the telnet way comes back byte for byte, and
// the option answers never loop (asked again, nothing is agreed twice).
// links: varn_platform_host
#include "platform/host/lines/telnet.h"

#include <vector>

#include "support/fuzz_machine.h"

namespace {

using namespace varn::host;

class Recorder : public TelnetDecoder::Sink {
 public:
  void Data(std::uint8_t byte) override { data.push_back(byte); }
  void Negotiate(std::uint8_t verb, std::uint8_t option) override { negotiations.push_back({verb, option}); }
  std::vector<std::uint8_t> data;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> negotiations;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using varn::fuzz::Check;
  // Any bytes from the wire.
  Recorder wire;
  TelnetDecoder decoder;
  std::size_t doubled = 0;
  for (std::size_t i = 0; i < size; ++i) {
    decoder.Feed(data[i], wire);
    if (i + 1 < size && data[i] == kTelnetIac && data[i + 1] == kTelnetIac) ++doubled;
  }
  std::size_t iacs = 0;
  for (const std::uint8_t b : wire.data) iacs += b == kTelnetIac;
  Check(iacs <= doubled, "an IAC reached the program that the peer did not double");
  Check(wire.data.size() <= size, "more data out than bytes in");

  TelnetOptions options;
  for (const auto& [verb, option] : wire.negotiations) {
    Check(verb >= kTelnetWill && verb <= kTelnetDont, "a negotiation with a verb that is not one");
    (void)options.Answer(verb, option);
    // A refusal may be repeated each time the peer asks (it answers nothing to
    // one), but an agreement is given once a change: twice would loop.
    const std::uint8_t again = options.Answer(verb, option);
    Check(again != kTelnetWill && again != kTelnetDo, "the same request agreed to twice: a negotiation loop");
  }

  // The input framed as a telnet peer frames data: IAC doubled, CR padded with NUL.
  std::vector<std::uint8_t> framed;
  for (std::size_t i = 0; i < size; ++i) {
    framed.push_back(data[i]);
    if (data[i] == kTelnetIac) framed.push_back(kTelnetIac);
    if (data[i] == '\r') framed.push_back('\0');
  }
  Recorder back;
  TelnetDecoder fresh;
  for (const std::uint8_t b : framed) fresh.Feed(b, back);
  Check(back.negotiations.empty(), "framed data read as a negotiation");
  Check(back.data == std::vector<std::uint8_t>(data, data + size),
        "framed data did not come back byte for byte");
  return 0;
}
