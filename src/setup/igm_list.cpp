#include "setup/igm_list.h"

#include "platform/runtime/text_file.h"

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

char DirectorySeparator(std::string_view directory) {
  const std::size_t last = directory.find_last_of("\\/");
  return last != std::string_view::npos && directory[last] == '/' ? '/' : '\\';
}

std::string JoinDirectory(std::string_view directory, std::string_view name) {
  std::string path(directory);
  path += DirectorySeparator(directory);
  path += name;
  return path;
}

std::string IgmProgramLine(std::string_view gameDirectory) {
  return JoinDirectory(gameDirectory, kIgmProgram) + std::string(kIgmParameter);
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
  // Either separator: an entry written before the separator followed the
  // directory's own (a Linux directory, then "\\VARN.EXE") is still the game's.
  const std::string programs[] = {std::string(gameDirectory) + "\\" + std::string(kIgmProgram),
                                  std::string(gameDirectory) + "/" + std::string(kIgmProgram)};
  const auto holdsProgram = [&programs](const std::string& line) {
    for (const std::string& program : programs)
      if (line.find(program) != std::string::npos) return true;
    return false;
  };
  // The name line is matched as the install check matches it (contained), so
  // whatever install calls installed, removal can take away.
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (!holdsProgram(lines[i])) continue;
    if (i + 1 == lines.size() || lines[i + 1].find(kIgmNameLine) != std::string::npos) return i;
  }
  return std::nullopt;
}

}  // namespace varn
