#include "setup/igm_list.h"

#include "platform/text_file.h"

namespace varn {

std::vector<std::string> ReadIgmLines(std::string_view contents) {
  std::vector<std::string> lines = ReadTextLines(contents);
  if (lines.empty()) lines.emplace_back();
  return lines;
}

std::string IgmLinesText(const std::vector<std::string>& lines) {
  TextWriter writer;
  for (const std::string& line : lines) writer.WriteLine(line);
  return writer.Contents();
}

bool IsIgmComment(std::string_view line) { return !line.empty() && line.front() == ';'; }

IgmScan ScanIgmLines(const std::vector<std::string>& lines) {
  IgmScan scan;
  for (const std::string& line : lines) {
    if (line.find(kIgmNameLine) != std::string::npos) {
      scan.installed = true;
      return scan;
    }
    if (!IsIgmComment(line)) ++scan.counted;
  }
  return scan;
}

std::optional<std::size_t> FindGameEntry(const std::vector<std::string>& lines,
                                         std::string_view gameDirectory) {
  if (gameDirectory.empty()) return std::nullopt;
  const std::string program = std::string(gameDirectory) + std::string(kIgmProgram);
  // The name line is matched as the install check matches it (contained), so
  // whatever install calls installed, removal can take away.
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (lines[i].find(program) == std::string::npos) continue;
    if (i + 1 == lines.size() || lines[i + 1].find(kIgmNameLine) != std::string::npos) return i;
  }
  return std::nullopt;
}

}  // namespace varn
