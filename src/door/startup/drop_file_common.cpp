// Shared pieces of the start-up readers: whole-file reads, console lines, the
// drop file's name, announcement and open failure, numbered text lines.
#include "door/startup/drop_file_common.h"

#include "door/startup/startup_error.h"
#include "platform/machine/machine.h"
#include "platform/machine/program_end.h"
#include "platform/runtime/text_file.h"
#include "platform/text/numbers.h"

namespace varn {

// Turns a start-up file into numbered text lines for the readers. OpenDropFile writes the
// announcement, builds the path, reads the whole text and hands it to DropFileLines, which the
// readers index by line. LineNumber and TrimmedNumber then make a value of one such line. Binary
// files come in through OpenStartupFile instead, which gives the caller an open File to read from.
std::optional<std::string> ReadStartupFile(Machine& machine, std::string_view name) {
  return ReadTextInput(machine, name, name);
}

std::unique_ptr<File> OpenStartupFile(Machine& machine, std::string_view name) {
  OpenResult opened = machine.files().TryOpen(name, OpenMode::kRead);
  if (opened.failure == OpenFailure::kRefused)
    RaiseRuntimeError(std::string(name), "cannot be opened: " + opened.reason);
  if (opened.failure == OpenFailure::kNotRegular) machine.LogLine(std::string(name) + ": " + opened.reason + ", not a file");
  return std::move(opened.file);
}

void StartupLine(Machine& machine, std::string_view line) {
  machine.console().WriteLn(line);
  machine.LogLine(line);
}

DropFileLines::DropFileLines(std::string_view contents) : lines_(ReadTextLines(contents)) {}

const std::string& DropFileLines::Line(std::size_t n) const {
  // The lower bound is tested as well because n is unsigned and 0 - 1 would wrap. empty_ gives the
  // other case a reference that lives as long as the object.
  return n >= 1 && n <= lines_.size() ? lines_[n - 1] : empty_;
}

DropFileLines OpenDropFile(Machine& machine, const DoorConfig& config, const DropFileLayout& layout) {
  if (!layout.announcement.empty()) StartupLine(machine, layout.announcement);
  const std::string path = config.DropFilePath + std::string(layout.name);
  const auto contents = ReadStartupFile(machine, path);
  if (!contents) StartupError(machine, layout.openFailure, {path});
  return DropFileLines(*contents);
}

std::int32_t LineNumber(std::string_view line) { return ParseNumber(line); }

std::int32_t TrimmedNumber(std::string_view line) { return ParseNumber(TrimSpaces(line)); }

std::string_view TrimSpaces(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  // Nothing but spaces, or no text at all; substr would throw if it were given npos as its start.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace varn
