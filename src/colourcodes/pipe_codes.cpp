#include "colourcodes/pipe_codes.h"

namespace varn {

void ApplyPipeCode(PipeCodes& codes, char b, char f, PipeTextSink& sink) { ApplyPipeCodeTo(codes, b, f, sink); }

void WritePipeText(PipeCodes& codes, std::string_view text, PipeTextSink& sink) { ScanPipeText(codes, text, sink); }

}  // namespace varn
