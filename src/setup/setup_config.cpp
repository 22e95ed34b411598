#include "setup/setup_config.h"

#include "platform/runtime/text_file.h"

namespace varn {

SetupConfig ParseSetupConfig(std::string_view contents) {
  TextReader reader{std::string(contents)};
  SetupConfig config;
  config.BbsName = reader.ReadLine();
  config.SysopName = reader.ReadLine();
  config.LordDirectory = reader.ReadLine();
  config.GameDirectory = reader.ReadLine();
  return config;
}

std::string SetupConfigText(const SetupConfig& config) {
  TextWriter writer;
  writer.WriteLine(config.BbsName);
  writer.WriteLine(config.SysopName);
  writer.WriteLine(config.LordDirectory);
  writer.WriteLine(config.GameDirectory);
  return writer.Contents();
}

}  // namespace varn
