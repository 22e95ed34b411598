// doorinfo end to end: the real binary started like the door in a directory of
// drop files, its report on stdout compared with the expected text, start-up
// errors reported as the door reports them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/program_on_pty.h"
#include "support/child_process.h"
#include "support/test_machine.h"
#include "support/vterm_screen.h"

namespace varn::test {
namespace {

std::string DoorinfoBinary() { return VARN_BINARY_DIR "/apps/doorinfo"; }
std::string Data(const std::string& name) { return ReadFileBytes(std::string(VARN_TEST_DATA) + "/" + name); }

struct Result {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs doorinfo in dir with the arguments, stdin fed from input and closed.
Result RunDoorinfo(const TempDir& dir, const std::vector<std::string>& args, const std::string& input = {}) {
  ChildLaunch launch;
  launch.program = DoorinfoBinary();
  launch.argv = {"doorinfo"};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.directory = dir.str();
  ChildProcess child(launch);
  if (!input.empty() && !child.Send(input)) ADD_FAILURE() << "write to stdin";
  child.CloseInput();
  child.Wait(std::chrono::seconds(30));  // a hung run fails the test below
  Result result;
  result.out = child.out();
  result.err = child.err();
  const std::optional<int> status = child.RawStatus();
  result.exitCode = status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  return result;
}

// The report's line for a field ("Name: value"), or empty.
std::string FieldLine(const std::string& report, const std::string& name) {
  const std::string key = name + ": ";
  std::size_t start = report.rfind("\n" + key) != std::string::npos ? report.rfind("\n" + key) + 1 : 0;
  if (report.compare(start, key.size(), key) != 0) return {};
  return report.substr(start, report.find('\n', start) - start);
}

TEST(DoorinfoEndToEnd, DoorSysReport) {
  TempDir dir;
  dir.Write("node1.dat", "BBSTYPE DOORSYS\r\nSYSOPFIRST Ann\r\nSYSOPLAST Lee\r\nCOMPORT 1\r\nFOSSIL\r\n");
  dir.Write("door.sys", Data("dropfiles/door_sys_com2_gr.sys"));
  const Result r = RunDoorinfo(dir, {"1", "/N2", "node1.dat"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "Opening \"DOOR.SYS\".\n") << "the announcement is a console line, for the door log";
  EXPECT_EQ(r.out,
            "BbsType: 11 (DOORSYS)\n"
            "SysopFirstName: \"Ann\"\n"
            "SysopLastName: \"Lee\"\n"
            "BbsName: \"Local BBS\"\n"
            "PauseCode: \"@PAUSE@\"\n"
            "MaxTime: 999\n"
            "LocalColor: true\n"
            "StatusForeground: 7\n"
            "StatusBackground: 1\n"
            "StatusLineOn: true\n"
            "UseFossil: true\n"
            "ExtendedFossil: false\n"
            "UseDigi: false\n"
            "LockedBaud: 0\n"
            "PortBase: 3F8 2F8 3E8 2E8\n"
            "PortIrq: 4 3 4 3\n"
            "PortNumber: 2\n"
            "Node: 2\n"
            "DropFilePath: \"\"\n"
            "GraphicsOneIsColor: false\n"
            "LocalDisplayOff: false\n"
            "LocalRip: false\n"
            "NetworkTimeSlice: false\n"
            "FirstName: \"DORA\"\n"
            "LastName: \"DOORSYS\"\n"
            "TimeLeft: 45\n"
            "BaudRate: 38400\n"
            "SecurityLevel: 110\n"
            "GraphicsLevel: 3\n"
            "LocalMode: false\n");
}

TEST(DoorinfoEndToEnd, ReportsOfOtherStarts) {
  const struct {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;  // name, contents
    std::vector<std::string> args;
    std::string input;
    std::vector<std::string> lines;  // expected among the report's lines
  } cases[] = {
      {"LORD's INFO.<node> for the first argument",
       {{"INFO.3", Data("dropfiles/igm_info_remote.1")}, {"node3.dat", "BBSTYPE LOCAL\r\nMAXTIME 40\r\n"}},
       {"3", "node3.dat"},
       "",
       {"BbsType: 0", "FirstName: \"`2LORD PLAYER\"", "TimeLeft: 40", "PortNumber: 2", "BaudRate: 19200",
        "LockedBaud: 38400", "LocalMode: false"}},
      {"local logon from piped lines",
       {{"node1.dat", "SYSOPFIRST Ann\r\n"}},
       {"2", "node1.dat"},
       "mary ann smith\n",
       {"BbsType: 1 (LOCAL)", "FirstName: \"MARY\"", "LastName: \"ANNSMITH\"", "Node: 2", "TimeLeft: 120",
        "SecurityLevel: 255", "GraphicsLevel: 3", "LocalMode: true"}},
      {"local logon with no input left: the sysop's names",
       {{"node1.dat", ""}},
       {"node1.dat"},
       "",
       {"FirstName: \"LOCAL\"", "LastName: \"SYSOP\"", "Node: 1"}},
      {"CP437 and control bytes in a name",
       {{"node1.dat", "BBSTYPE RBBS\r\n"},
        {"DORINFO1.DEF",
         "a\r\nb\r\nc\r\nCOM1\r\n2400 BAUD\r\nx\r\nJ\x8E\x01rg\r\n\xE1\x7F\r\nx\r\n1\r\n5\r\n9\r\n"}},
       {"node1.dat"},
       "",
       {"FirstName: \"J\xC3\x84\\x01RG\"", "LastName: \"\xC3\x9F\\x7F\"", "GraphicsLevel: 2",
        "BaudRate: 2400"}},
      {"the fallback control file, /P and the PCBOARD.SYS reader",
       {{"DOOR.CFG", "BBSTYPE PCB15\r\n"}, {"drop/PCBOARD.SYS", Data("dropfiles/pcboard15_rip_com1.sys")}},
       {"1", "/Pdrop", "/R", "nowhere/node1.dat"},
       "",
       {"BbsType: 6 (PCB15)", "DropFilePath: \"DROP\\\"", "LocalRip: true", "GraphicsLevel: 5",
        "FirstName: \"PAUL\""}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    for (const auto& [name, contents] : c.files) dir.Write(name, contents);
    const Result r = RunDoorinfo(dir, c.args, c.input);
    EXPECT_EQ(r.exitCode, 0) << c.label << "\n" << r.err;
    for (const auto& line : c.lines) {
      const std::string name = line.substr(0, line.find(':'));
      EXPECT_EQ(FieldLine(r.out, name), line) << c.label;
    }
  }
}

TEST(DoorinfoEndToEnd, StartupErrorsAsTheDoorReportsThem) {
  const struct {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"no control file", {}, {"1", "nope.dat"}, "ERROR: Configuration file, nope.dat, is missing!"},
      {"drop file missing",
       {{"node1.dat", "BBSTYPE DOORSYS\r\n"}},
       {"1", "node1.dat"},
       "ERROR: Cannot load DOOR.SYS"},
      {"bad STATUS", {{"node1.dat", "STATUS maybe\r\n"}}, {"1", "node1.dat"}, "ERROR: Invalid parameter"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    for (const auto& [name, contents] : c.files) dir.Write(name, contents);
    const Result r = RunDoorinfo(dir, c.args);
    EXPECT_EQ(r.exitCode, 0) << c.label;
    EXPECT_EQ(r.out, "") << c.label << ": no report after a start-up error";
    EXPECT_NE(r.err.find(c.message + "\n"), std::string::npos) << c.label << "\n" << r.err;
  }
}

TEST(DoorinfoEndToEnd, DamagedInfoFileAndUsage) {
  TempDir dir;
  dir.Write("INFO.1", Data("dropfiles/igm_info_bad_time.1"));
  dir.Write("node1.dat", "");
  const Result r = RunDoorinfo(dir, {"1", "node1.dat"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("info.1: line 5 is not a number"), std::string::npos) << r.err;

  const Result usage = RunDoorinfo(dir, {});
  EXPECT_EQ(usage.exitCode, 1);
  EXPECT_NE(usage.err.find("usage: doorinfo"), std::string::npos);
}

TEST(DoorinfoEndToEnd, LocalLogonOnATerminal) {
  TempDir dir;
  dir.Write("node1.dat", "SYSOPFIRST Ann\r\nSYSOPLAST Lee\r\n");
  ProgramOnPty run({DoorinfoBinary(), "4", "node1.dat"}, dir.str());
  // The logon is drawn on the terminal, box and prompt, before keys are typed.
  const bool typed = run.WaitFor([](const VtermScreen& screen) {
    return screen.RowText(2).starts_with("\xDA" + std::string(31, '\xC4') + "\xBF") &&
           screen.RowText(6).starts_with("Please enter your name below (or leave blank for Ann Lee):") &&
           screen.RowText(7).starts_with(">");
  });
  if (typed) run.Type("zoe\rquinn\r");
  const std::optional<int> exitCode = run.WaitForExit();
  const std::string& seen = run.Output();
  EXPECT_TRUE(typed) << seen;
  EXPECT_EQ(exitCode, 0);
  EXPECT_NE(seen.find("FirstName: \"ZOE\""), std::string::npos) << seen;
  EXPECT_NE(seen.find("LastName: \"QUINN\""), std::string::npos);
  EXPECT_NE(seen.find("Node: 4"), std::string::npos);
}

}  // namespace
}  // namespace varn::test
