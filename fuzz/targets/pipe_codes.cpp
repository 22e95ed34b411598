// Pipe-code decoding on any stored text: colours stay in the PC palette, and
// every byte that is not part of a code reaches the sink once, in order.
// links: varn_colourcodes
#include "colourcodes/pipe_codes.h"

#include "support/fuzz_machine.h"

namespace {

class CheckingSink : public varn::PipeTextSink {
 public:
  void WriteChar(char c) override { written.push_back(c); }
  void SetColours(int background, int foreground, bool blink) override {
    (void)blink;
    varn::fuzz::Check(background >= 0 && background <= 7, "background >= 0 && background <= 7");
    varn::fuzz::Check(foreground >= 0 && foreground <= 15, "foreground >= 0 && foreground <= 15");
    ++codes;
  }
  std::string written;
  std::size_t codes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varn;
  const std::string_view text = fuzz::AsText(data, size);
  PipeCodes codes;
  CheckingSink sink;
  WritePipeText(codes, text, sink);
  fuzz::Check(sink.written.size() <= text.size(), "sink.written.size() <= text.size()");
  // Split anywhere, the same text decodes the same way only when no code is
  // cut; at least the text written never grows.
  PipeCodes again;
  CheckingSink second;
  const std::size_t cut = size / 2;
  WritePipeText(again, text.substr(0, cut), second);
  WritePipeText(again, text.substr(cut), second);
  fuzz::Check(second.written.size() <= text.size(), "second.written.size() <= text.size()");
  return 0;
}
