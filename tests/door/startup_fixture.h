// A start-up test's world: a fresh machine on the manual clock, a temporary
// current directory for the drop files, the two records, and a way to run a
// start-up step that may end the program.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "door/startup/caller_info.h"
#include "door/startup/door_config.h"
#include "platform/devices/serial_abi.h"
#include "support/test_machine.h"

namespace varn::test {

inline std::string StartupData(const std::string& name) {
  return ReadFileBytes(std::string(VARN_TEST_DATA) + "/" + name);
}

// A text file of the given lines, CR LF after each.
inline std::string DosLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// The contents with line n (from 1) replaced; lines are added as needed.
inline std::string WithLine(const std::string& contents, std::size_t n, const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < contents.size()) {
    const std::size_t end = contents.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(contents.substr(start));
      break;
    }
    lines.push_back(contents.substr(start, end - start));
    start = end + 2;
  }
  if (lines.size() < n) lines.resize(n);
  lines[n - 1] = text;
  return DosLines(lines);
}

struct StartupWorld {
  TempDir dir{true};  // the current directory: INFO.<node> and DOOR.CFG live here
  TestMachine tm;
  DoorConfig config;
  CallerInfo caller;

  StartupWorld() {
    config.PortBase = kStandardPortTable.base;
    config.PortIrq = kStandardPortTable.irq;
  }

  Machine& machine() { return *tm.machine; }
  void Args(std::vector<std::string> args) { machine().args() = std::move(args); }
  void Write(const std::string& name, const std::string& contents) { dir.Write(name, contents); }
  void Fixture(const std::string& dataName, const std::string& asName) {
    Write(asName, StartupData(dataName));
  }

  // Runs a start-up step: the exit code when it ended the program.
  std::optional<int> Run(const std::function<void()>& step) {
    try {
      step();
    } catch (const ProgramEnd& end) {
      return end.exitCode;
    }
    return std::nullopt;
  }
  std::optional<int> Control(const std::string& name) {
    return Run([&] { ReadDoorControl(machine(), config, name); });
  }
  std::optional<int> Load() {
    return Run([&] { LoadCallerInfo(machine(), config, caller); });
  }

  // The console's rows with text, trailing blanks cut.
  std::vector<std::string> ConsoleLines() {
    std::vector<std::string> rows;
    for (int row = 1; row <= Console::kRows; ++row) {
      std::string text = machine().console().RowText(row);
      text.erase(text.find_last_not_of(' ') + 1);
      if (!text.empty()) rows.push_back(text);
    }
    return rows;
  }
  bool ConsoleShows(const std::string& line) {
    for (const auto& row : ConsoleLines())
      if (row == line) return true;
    return false;
  }
};

// A start-up error seen as the sysop sees it: the message on the console, four
// beeps, the 2-second pause, exit code 0.
inline void ExpectStartupError(StartupWorld& w, const std::optional<int>& ended, const std::string& message,
                               const std::string& label) {
  ASSERT_TRUE(ended.has_value()) << label << ": the program did not end";
  EXPECT_EQ(*ended, 0) << label;
  EXPECT_TRUE(w.ConsoleShows("ERROR: " + message)) << label << ": console shows\n"
                                                   << ::testing::PrintToString(w.ConsoleLines());
  EXPECT_EQ(w.machine().console().BeepCount(), 4) << label;
  EXPECT_EQ(w.tm.clock->TotalDelayMs(), 2000) << label;
}

}  // namespace varn::test
