// Start-up readers over many generated files (fixed seeds, so every run reads
// the same ones): whatever a file holds, the run either goes on with a record
// that keeps its promises or ends the way start-up ends.
#include <gtest/gtest.h>

#include <random>

#include "door/startup_fixture.h"
#include "platform/machine/program_end.h"

namespace varn::test {
namespace {

// Lines built from the words the readers look for, numbers, spaces, tabs and
// raw bytes, with every kind of line end.
std::string GeneratedFile(std::mt19937& rng) {
  static const char* const words[] = {
      "BAUD",        "COM1:",   "COM10:", "TRUE",  "FALSE", "Y",          "GR",         "RIP",
      "0",           " 0",      "-1",     "65536", "$FF",   "3600.00",    "LOCAL",      "REMOTE",
      "COLOR",       "BBSTYPE", "STATUS", "ON",    "PORT2", "MAXTIME",    "SYSOPFIRST", ";",
      "Local",       "\t",      " ",      "  ",    "\x1A",  "john smith", "\xFF\xFE",   "2400 BAUD,N,8,1",
      "99999999999",
  };
  static const char* const ends[] = {"\r\n", "\n", "\r", "\n\r"};
  std::uniform_int_distribution<int> lineCount(0, 60), pieces(0, 6), pick(0, 99), byte(0, 255);
  std::string file;
  for (int l = lineCount(rng); l > 0; --l) {
    for (int p = pieces(rng); p > 0; --p) {
      const int choice = pick(rng);
      if (choice < 60)
        file += words[choice % std::size(words)];
      else if (choice < 95)
        file += static_cast<char>(byte(rng));
      else
        file += std::string(static_cast<std::size_t>(byte(rng)) * 2, 'x');
    }
    file += ends[pick(rng) % std::size(ends)];
  }
  return file;
}

void ExpectSoundCaller(const StartupWorld& w, const std::string& label) {
  for (const std::string* name : {&w.caller.FirstName, &w.caller.LastName}) {
    EXPECT_LE(name->size(), kMaxDoorText) << label;
    EXPECT_EQ(name->find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << label;
  }
  EXPECT_GE(w.config.Node, 1) << label;
  EXPECT_LE(std::int32_t{w.caller.TimeLeft}, std::int32_t{w.config.MaxTime}) << label;
  EXPECT_LE(w.config.BbsName.size(), kMaxDoorText) << label;
}

TEST(StartupRandomInput, EveryReaderKeepsItsPromises) {
  const char* names[] = {"DORINFO1.DEF", "CHAIN.TXT",  "INFO.BBS",   "CALLINFO.BBS", "DOOR.SYS",
                         "SFDOORS.DAT",  "JUMPER.DAT", "TRIBBS.SYS", "PCBOARD.SYS"};
  std::mt19937 rng(20261222);
  for (int round = 0; round < 40; ++round) {
    const std::string contents = GeneratedFile(rng);
    for (std::uint8_t type = 3; type <= 14; ++type) {
      StartupWorld w;
      for (const char* name : names) w.Write(name, contents);
      w.config.BbsType = static_cast<BbsKind>(type);
      w.config.MaxTime = static_cast<std::uint16_t>(rng() % 2000);
      const std::string label = "round " + std::to_string(round) + " type " + std::to_string(type);
      try {
        EXPECT_FALSE(w.Load()) << label;
        ExpectSoundCaller(w, label);
      } catch (const RuntimeError&) {
        EXPECT_TRUE(type == 4 || type == 6 || type == 10) << label << ": only a short PCBOARD.SYS is refused";
        EXPECT_LT(contents.size(), 128u) << label;
      }
    }
  }
}

TEST(StartupRandomInput, IgmDropFileIsReadOrRefused) {
  std::mt19937 rng(7);
  int read = 0;
  for (int round = 0; round < 200; ++round) {
    StartupWorld w;
    w.Args({"1"});
    std::string contents = GeneratedFile(rng);
    // Half the files have LORD's number lines, so the rest of the record is read.
    if (round % 2 == 0) {
      std::vector<std::string> lines;
      for (std::size_t n = 1; n <= 14; ++n) {
        std::string junk = GeneratedFile(rng);
        std::erase_if(junk, [](char c) { return c == '\r' || c == '\n' || c == '\x1A'; });
        const bool number = n == 2 || n == 5 || n == 9 || n == 10 || n == 11;
        lines.push_back(number ? std::to_string(static_cast<std::int32_t>(rng())) + " " + junk : junk);
      }
      contents = DosLines(lines);
    }
    w.Write("INFO.1", contents);
    const std::string label = "round " + std::to_string(round);
    try {
      EXPECT_FALSE(w.Load()) << label;
      ExpectSoundCaller(w, label);
      EXPECT_EQ(static_cast<int>(w.config.BbsType), 0) << label;
      ++read;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.File(), "info.1") << label;
    }
  }
  EXPECT_GE(read, 100) << "the generated files with number lines are all read";
}

TEST(StartupRandomInput, ControlFilesGiveASoundConfig) {
  std::mt19937 rng(1995);
  for (int round = 0; round < 300; ++round) {
    StartupWorld w;
    w.Write("node1.dat", GeneratedFile(rng));
    const std::string label = "round " + std::to_string(round);
    const auto ended = w.Control("node1.dat");
    if (ended) {
      EXPECT_EQ(*ended, 0) << label;
      EXPECT_TRUE(w.ConsoleShows("ERROR: Invalid parameter")) << label << ": the only error a file can cause";
      continue;
    }
    EXPECT_LE(static_cast<int>(w.config.BbsType), 14) << label;
    for (const std::string* text :
         {&w.config.SysopFirstName, &w.config.SysopLastName, &w.config.BbsName, &w.config.PauseCode}) {
      EXPECT_LE(text->size(), 80u) << label;
      if (!text->empty()) {
        EXPECT_NE(text->back(), ' ') << label;
      }
    }
    EXPECT_EQ(w.config.DropFilePath, "") << label << ": only /P sets it";
  }
}

}  // namespace
}  // namespace varn::test
