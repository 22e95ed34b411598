// How the real programs start and meet their files: closed standard
// descriptors, --help/--version and unknown options, a long LORD directory,
// special files and closed files at input names, oversized text input, the
// node number LORD passes and INFO.<node> lines with text after the number.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "e2e/started_program.h"
#include "support/child_process.h"
#include "support/test_machine.h"

namespace varn::test {
namespace {

namespace fs = std::filesystem;

// VARN_BINARY_DIR must expand to a string literal, since it is joined to "/apps/" by literal
// concatenation.
std::string Binary(const std::string& program) { return VARN_BINARY_DIR "/apps/" + program; }

// Serves as group and user id alike: StartedProgram passes this one number to setgid and then to
// setuid.
constexpr uid_t kNobody = 65534;

// DIR/<sub>/lord and DIR/<sub>/varn as the demo generator makes them (a
// remote caller on record 0), the varn binary copied into the game's directory.
class Installation {
 public:
  explicit Installation(const std::string& sub = "bbs", const std::string& generatorArgs = "--player=0 --remote")
      : root_(base_.path() / sub) {
    fs::create_directories(root_);
    const std::string command = "python3 " VARN_SOURCE_DIR "/demo/make_demo.py '" + root_.string() + "' " +
                                generatorArgs + " >/dev/null";
    if (RunCommand(command, std::chrono::seconds(120)).code != 0)  // a hang guard only
      throw std::runtime_error("make_demo.py failed");
    fs::copy_file(Binary("varn"), GameDir() / "varn");
    fs::create_symlink("varn", GameDir() / "VARN.EXE");  // as in every game directory
  }
  fs::path LordDir() const { return root_ / "lord"; }
  fs::path GameDir() const { return root_ / "varn"; }
  std::string Read(const std::string& lordFile) const { return ReadFileBytes(LordDir() / lordFile); }

  // varn started as LORD starts it, in LORD's directory.
  StartOptions Varn(std::vector<std::string> args = {"1"}) const {
    // A caller's list replaces the default whole, so it has to begin with the node number itself.
    // The default 1 goes with the INFO.1 and node1.dat of a fresh installation.
    StartOptions options;
    options.argv = {(GameDir() / "varn").string()};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.directory = LordDir().string();
    return options;
  }
  // Everything readable and writable by everyone, for a run as another user.
  void OpenToEveryone() const {
    // Another user needs search permission on each directory above the files, so this climbs from
    // root_ up to and including the temporary directory: for "bbs" it opens <base>/bbs, then
    // <base>, and stops at the parent of <base>.
    for (fs::path p = root_; p != base_.path().parent_path(); p = p.parent_path())
      fs::permissions(p, fs::perms::all, fs::perm_options::add);
    // The iterator visits what lies below root_ but not root_ itself, which the loop above has
    // done.
    for (const auto& entry : fs::recursive_directory_iterator(root_))
      fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add);
  }

 private:
  // Must stay declared before root_: members are initialised in declaration order, and root_ is
  // built from base_.path().
  TempDir base_;
  fs::path root_;
};

// The caller's side saw the Training Grounds' prompt: the run got through start-up.
bool Admitted(const StartedProgram& p) { return p.out().find("(D,M,T,Q)") != std::string::npos; }

TEST(ProgramStart, HelpVersionAndUnknownOptionsBeforeAnythingIsOpened) {
  TempDir empty;  // no file of any program's: an answer that opens one says "not found"
  // An empty outStart or errStart means that the stream must be wholly empty, not that it goes
  // unchecked. Help and version answer on stdout with exit code 0; an unknown option answers on
  // stderr with 2, even when valid arguments surround it.
  const struct {
    const char* program;
    std::vector<std::string> args;
    int exitCode;
    std::string outStart;  // what stdout starts with
    std::string errStart;  // what stderr starts with
  } cases[] = {
      {"varn", {"--help"}, 0, "usage: varn <node>", ""},
      {"varn", {"1", "/L", "--help"}, 0, "usage: varn <node>", ""},
      {"varn", {"--version"}, 0, "varn ", ""},
      {"varn", {"1", "--bogus=1"}, 2, "", "varn: unknown option --bogus=1\nusage: varn <node>"},
      {"varn", {"1", "--line=stdio", "--linex"}, 2, "", "varn: unknown option --linex\nusage: varn"},
      {"varncfg", {"--help"}, 0, "usage: varncfg", ""},
      {"varncfg", {"--version"}, 0, "varncfg ", ""},
      {"varncfg", {"--bogus"}, 2, "", "varncfg: unknown option --bogus\nusage: varncfg"},
      {"doorinfo", {"--help"}, 0, "usage: doorinfo", ""},
      {"doorinfo", {"--version"}, 0, "doorinfo ", ""},
      {"doorinfo", {"1", "--bogus=1", "node1.dat"}, 2, "", "doorinfo: unknown option --bogus=1\nusage: doorinfo"},
  };
  for (const auto& c : cases) {
    StartOptions options;
    options.argv = {Binary(c.program)};
    options.argv.insert(options.argv.end(), c.args.begin(), c.args.end());
    options.directory = empty.str();
    StartedProgram p(options);
    const std::string label = std::string(c.program) + " " + c.args.back();
    EXPECT_EQ(p.Wait(), c.exitCode) << label;
    // Compares only as many characters as the expected start has. An empty expectation would pass
    // with any output here, hence the separate checks for emptiness below.
    EXPECT_EQ(p.out().substr(0, c.outStart.size()), c.outStart) << label << "\n" << p.out();
    EXPECT_EQ(p.err().substr(0, c.errStart.size()), c.errStart) << label << "\n" << p.err();
    if (c.outStart.empty()) {
      EXPECT_EQ(p.out(), "") << label;
    }
    if (c.errStart.empty()) {
      EXPECT_EQ(p.err(), "") << label;
    }
    if (c.args.back() == "--version") {
      // The whole output has to match, newline included, and the version needs at least two
      // numbers: "varn 1.2" passes, "varn 1" does not.
      EXPECT_TRUE(std::regex_match(p.out(), std::regex(std::string(c.program) + " [0-9]+(\\.[0-9]+)+\n"))) << p.out();
    }
    const std::string usage = c.exitCode == 0 ? p.out() : p.err();
    if (c.args.back() != "--version") {
      // The newline and two spaces make the option start an indented line of the usage text, so a
      // mere mention elsewhere in the output does not count.
      for (const char* line : {"--help", "--version"})
        EXPECT_NE(usage.find(std::string("\n  ") + line), std::string::npos) << label << ": no line for " << line;
    }
    if (std::string(c.program) != "varncfg" && c.args.back() != "--version") {
      for (const char* line : {"--line=", "/N<node>", "/L"})
        EXPECT_NE(usage.find(line), std::string::npos) << label << ": no line for " << line;
    }
    EXPECT_TRUE(fs::is_empty(empty.path())) << label << ": wrote a file";
  }
}

// The system hands out the lowest free descriptor, so with 1 or 2 closed the first file a program
// opens could land there, and text meant for stdout or stderr would go into that file. Hence the
// check for /dev/null on each closed descriptor and the comparison of PLAYER.DAT at the end.
TEST(ProgramStart, ClosedStandardDescriptorsAreOpenedOnDevNull) {
  struct Case {
    const char* name;
    std::function<void(Installation&, StartOptions&)> set;
    std::vector<int> closed;
    const char* holds;  // a file the program holds open once it waits, or ""
  };
  const Case cases[] = {
      {"varn, caller on stdio, no stderr", [](Installation& l, StartOptions& o) { o = l.Varn(); }, {2},
       "PLAYER.DAT"},
      {"varn, caller on stdin, no stdout or stderr", [](Installation& l, StartOptions& o) { o = l.Varn(); },
       {1, 2}, "PLAYER.DAT"},
      {"varn, caller on a socket, 0-2 closed",
       [](Installation& l, StartOptions& o) {
         o = l.Varn({"1", "--line=socket:3"});
         o.socketAt3 = true;
       },
       {0, 1, 2}, "PLAYER.DAT"},
      {"varncfg on a terminal, no stderr",
       [](Installation& l, StartOptions& o) {
         o.argv = {Binary("varncfg")};
         o.directory = l.GameDir().string();
         o.onTerminal = true;
       },
       {2}, ""},
      {"doorinfo at the local logon, no stdout or stderr",
       [](Installation& l, StartOptions& o) {
         // With INFO.1 gone and node1.dat replaced by the single LOCAL line, doorinfo comes to a
         // logon that waits for keys.
         fs::remove(l.LordDir() / "INFO.1");
         WriteFileBytes(l.LordDir() / "node1.dat", "BBSTYPE LOCAL\r\n");
         o.argv = {Binary("doorinfo"), "1", "node1.dat"};
         o.directory = l.LordDir().string();
       },
       {1, 2}, ""},
  };
  for (const Case& c : cases) {
    Installation lord;
    // Taken before the program starts, as the reference for the last check.
    const std::string players = lord.Read("PLAYER.DAT");
    StartOptions options;
    c.set(lord, options);
    // Has to follow c.set, which may assign a whole new StartOptions and would wipe the list.
    options.closed = c.closed;
    StartedProgram p(options);
    const std::string holds = c.holds;
    // Both conditions must hold at the same moment, as a program may also block in a read before
    // it has opened its files. The added slash makes the suffix a whole file name, so
    // "/PLAYER.DAT" does not match a file called OLDPLAYER.DAT.
    const bool waited =
        p.WaitUntil([&] { return p.WaitingForInput() && (holds.empty() || p.HoldsOpen("/" + holds)); });
    EXPECT_TRUE(waited) << c.name << ": never waited for input\n" << p.out() << p.err() << p.caller() << " fd0=" << p.Descriptor(0)
        << " fd3=" << p.Descriptor(3) << " fd4=" << p.Descriptor(4) << " waiting=" << p.WaitingForInput();
    if (!waited) continue;
    // Read through /proc, so it has to come before the hang-up, while the process still exists.
    for (int fd : c.closed) EXPECT_EQ(p.Descriptor(fd), "/dev/null") << c.name << ": descriptor " << fd;
    p.HangUp();
    // Any exit code will do here; Wait gives nothing only when the program had to be given up on
    // at the deadline.
    EXPECT_TRUE(p.Wait().has_value()) << c.name << ": did not end after the hang-up";
    EXPECT_EQ(lord.Read("PLAYER.DAT"), players) << c.name << ": PLAYER.DAT written over";
  }
}

TEST(ProgramStart, ALongLordDirectoryIsUsedWhole) {
  // 230 characters and more, as /home/bbs/... paths are.
  const std::string sub = "a-rather-long-directory-name-" + std::string(100, 'x') + "/" + std::string(90, 'y');
  {
    Installation lord(sub);
    // The subdirectory is 129 + 1 + 90 = 220 characters long and "/lord" adds 5, so the limit is
    // passed whatever the temporary directory is called, while each single name stays under the
    // usual 255.
    ASSERT_GT(lord.LordDir().string().size(), 224u);
    StartedProgram p(lord.Varn());
    EXPECT_TRUE(p.WaitUntil([&] { return Admitted(p); })) << p.err();
  }
  {
    Installation lord(sub);
    fs::remove(lord.LordDir() / "node1.dat");
    StartedProgram p(lord.Varn());
    // A missing control file is reported on stderr, yet the program still ends with 0.
    EXPECT_EQ(p.Wait(), 0);
    const std::string whole = "ERROR: Configuration file, " + (lord.LordDir() / "node1.dat").string() + ", is missing!";
    EXPECT_NE(p.err().find(whole + "\n"), std::string::npos) << "the whole path, written the host's way:\n"
                                                              << p.err();
  }
}

// Where each input file lies in an installation.
fs::path InputFile(const Installation& lord, const std::string& name) {
  return name == "VARN.CFG" ? lord.GameDir() / name : lord.LordDir() / name;
}

// Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody does
// here. A program that just opened the name would hang, Wait would return nothing at its deadline,
// and the comparison with 0 would fail.
TEST(ProgramStart, AFifoAtAnInputFileNameIsAMissingFile) {
  const struct {
    const char* file;
    const char* line;  // on stderr, as for a missing file
  } cases[] = {
      {"VARN.CFG", "VARN.CFG not found"},
      {"INFO.1", "INFO.1 not found"},
      {"node1.dat", "is missing!"},
      {"PLAYER.DAT", "PLAYER.DAT not found"},
  };
  for (const auto& c : cases) {
    Installation lord;
    const fs::path path = InputFile(lord, c.file);
    // mkfifo fails on a name that exists, so the generated file has to go first.
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    StartedProgram p(lord.Varn());
    EXPECT_EQ(p.Wait(), 0) << c.file << ": hung or failed\n" << p.err();
    EXPECT_NE(p.err().find(c.line), std::string::npos) << c.file << "\n" << p.err();
    EXPECT_NE(p.err().find(std::string(c.file) + ": a FIFO, not a file"), std::string::npos)
        << c.file << ": the door log does not say what is there\n" << p.err();
  }
  // The Joust's picture, shown in the middle of a run: the caller gets the
  // notice of a missing picture and plays on.
  {
    Installation lord("bbs", "--player=1 --remote");  // a Death Knight
    fs::remove(lord.LordDir() / "JOUST.ANS");
    ASSERT_EQ(::mkfifo((lord.LordDir() / "JOUST.ANS").c_str(), 0644), 0);
    StartedProgram p(lord.Varn());
    // Each key is sent only once its menu's prompt has been seen, so D answers the Training
    // Grounds and J the menu that follows.
    ASSERT_TRUE(p.WaitUntil([&] { return Admitted(p); })) << p.err();
    p.Send("D");
    ASSERT_TRUE(p.WaitUntil([&] { return p.out().find("(J,S,Q)") != std::string::npos; })) << p.out();
    p.Send("J");
    EXPECT_TRUE(p.WaitUntil([&] { return p.out().find("File JOUST.ANS missing - please inform sysop") != std::string::npos; }))
        << "JOUST.ANS: hung or shown\n" << p.out().substr(p.out().size() > 400 ? p.out().size() - 400 : 0);
  }
  // A drop file, through the door's reader.
  TempDir dir;
  dir.Write("node1.dat", "BBSTYPE DOORSYS\r\n");
  ASSERT_EQ(::mkfifo((dir / "DOOR.SYS").c_str(), 0644), 0);
  StartOptions options;
  options.argv = {Binary("doorinfo"), "1", "node1.dat"};
  options.directory = dir.str();
  StartedProgram p(options);
  EXPECT_EQ(p.Wait(), 0) << "DOOR.SYS: hung or failed";
  EXPECT_NE(p.err().find("ERROR: "), std::string::npos) << p.err();
}

TEST(ProgramStart, AFileThereButClosedIsARunTimeErrorNamingIt) {
  const struct {
    const char* file;
    fs::perms mode;
  } cases[] = {
      {"VARN.CFG", fs::perms::none},
      {"INFO.1", fs::perms::none},
      {"node1.dat", fs::perms::none},
      {"PLAYER.DAT", fs::perms::none},
      {"PLAYER.DAT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read},
  };
  for (const auto& c : cases) {
    Installation lord;
    StartOptions options = lord.Varn();
    if (::geteuid() == 0) {  // root opens any file: the run is made as nobody
      lord.OpenToEveryone();
      options.user = kNobody;
    }
    const fs::path path = InputFile(lord, c.file);
    fs::permissions(path, c.mode, fs::perm_options::replace);
    StartedProgram p(options);
    const std::string label = std::string(c.file) + " mode " + std::to_string(static_cast<int>(c.mode));
    EXPECT_EQ(p.Wait(), 2) << label << "\n" << p.err();
    // Every file by its full path, as it was looked for.
    EXPECT_NE(p.err().find("Runtime error: " + path.string() + ": cannot be opened: Permission denied\n"),
              std::string::npos)
        << label << "\n" << p.err();
    EXPECT_EQ(p.err().find("not found"), std::string::npos) << label;
    EXPECT_EQ(p.err().find("is missing"), std::string::npos) << label;
    EXPECT_EQ(p.out().find("(D,M,T,Q)"), std::string::npos) << label;
  }
}

TEST(ProgramStart, TextInputOverOneMebibyteIsRefused) {
  // The first size is one byte over the limit of 1048576.
  const struct {
    const char* file;
    std::uintmax_t size;
  } cases[] = {
      {"node1.dat", (1u << 20) + 1},
      {"INFO.1", std::uintmax_t{3} << 30},  // sparse: a 3 GB file costs the test nothing
      {"VARN.CFG", std::uintmax_t{2} << 20},
  };
  for (const auto& c : cases) {
    Installation lord;
    const fs::path path = InputFile(lord, c.file);
    fs::resize_file(path, c.size);
    StartedProgram p(lord.Varn());
    EXPECT_EQ(p.Wait(), 2) << c.file << "\n" << p.err();
    EXPECT_NE(p.err().find(": too large for a text file (" + std::to_string(c.size) + " bytes; at most 1048576"),
              std::string::npos)
        << c.file << "\n" << p.err();
    EXPECT_NE(p.err().find(c.file), std::string::npos) << c.file << ": not named\n" << p.err();
    // Refused unread: a program that took the file in first (to look at it,
    // say) would have held it in memory. (Only a file far beyond the
    // program's own few MiB can show it.)
    if (c.size > (std::uintmax_t{1} << 30)) {
      // ru_maxrss is in KiB on Linux, hence the factor 1024, and it is recorded only when the
      // process is reaped, so Wait has to come first. For the 3 GiB file the bound is 384 MiB.
      EXPECT_LT(static_cast<std::uintmax_t>(p.PeakKib()) * 1024, c.size / 8) << c.file << ": read into memory";
    }
  }
  // The limit itself is still a text file.
  Installation lord;
  std::string node = ReadFileBytes(lord.LordDir() / "node1.dat");
  // Pads the control file to exactly 1048576 bytes, the largest size accepted.
  node += std::string((1u << 20) - node.size(), ';');
  WriteFileBytes(lord.LordDir() / "node1.dat", node);
  StartedProgram p(lord.Varn());
  EXPECT_TRUE(p.WaitUntil([&] { return Admitted(p); })) << p.err();
}

// The status line's row of the sysop's console as --console-dump writes it.
std::string StatusRow(const fs::path& dump) {
  const std::string screen = ReadFileBytes(dump);
  // Starting two from the end skips the final newline, so this finds the one before the last row.
  // With no such newline npos + 1 wraps to 0 and the row starts at the beginning; an empty dump
  // gives an empty string, which lets the test poll a file still being written.
  const std::size_t start = screen.rfind('\n', screen.size() - 2);
  return screen.substr(start + 1, 80);
}

TEST(ProgramStart, TheNodeNumberComesFromTheFirstArgument) {
  // The /N7 case keeps the two apart: the files are still those of node 3, from the first
  // argument, while the status line shows 7.
  const struct {
    std::vector<std::string> args;  // after the node number
    const char* node;
    const char* shown;
  } cases[] = {
      {{}, "3", "Node 3"},
      {{}, "12", "Node 12"},
      {{"/N7"}, "3", "Node 7"},
  };
  for (const auto& c : cases) {
    Installation lord;
    const std::string node = c.node;
    fs::rename(lord.LordDir() / "INFO.1", lord.LordDir() / ("INFO." + node));
    fs::rename(lord.LordDir() / "node1.dat", lord.LordDir() / ("node" + node + ".dat"));
    const fs::path dump = lord.LordDir() / "console.txt";
    std::vector<std::string> args = {node, "--console-dump=" + dump.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    StartedProgram p(lord.Varn(args));
    ASSERT_TRUE(p.WaitUntil([&] { return Admitted(p); })) << node << "\n" << p.err();
    // The dump may not exist yet, or not hold its status line, when the caller's prompt appears,
    // so it is polled too.
    ASSERT_TRUE(p.WaitUntil([&] { return fs::exists(dump) && StatusRow(dump).find("Node") != std::string::npos; }));
    // The trailing space ends the number, so "Node 3" does not match "Node 30".
    EXPECT_NE(StatusRow(dump).find(std::string("Varnholt - ") + c.shown + " "), std::string::npos)
        << node << ": " << StatusRow(dump);
  }
}

// "60abc" has to be taken as 60 and "0x" as 0. The test looks at admission and at the absence of a
// complaint, not at the values themselves.
TEST(ProgramStart, IntegerLinesOfInfoTakeTheNumberAtTheStart) {
  Installation lord;
  // Record 0, ANSI, 60 minutes, port 1 at 38400: each with text after it.
  WriteFileBytes(lord.LordDir() / "INFO.1",
                 "0abc\r\n3 ANSI\r\n1\r\n0\r\n60abc\r\nTester\r\nTester\r\n\r\n1st\r\n38400bps\r\n0x\r\n0\r\n0\r\n0\r\n");
  StartedProgram p(lord.Varn());
  EXPECT_TRUE(p.WaitUntil([&] { return Admitted(p); })) << p.err();
  EXPECT_EQ(p.err().find("not a number"), std::string::npos) << p.err();
}

// Every "not found" and start-up error has a door-log line after it that names
// the full path looked for, whatever form the LORD directory was typed in.
TEST(ProgramStart, EveryNotFoundNamesThePathItLookedFor) {
  const struct {
    const char* name;
    std::function<void(const Installation&)> breakIt;
    std::function<std::string(const Installation&)> lines;  // as they stand in the door log
  } cases[] = {
      {"no VARN.CFG", [](const Installation& l) { fs::remove(l.GameDir() / "VARN.CFG"); },
       [](const Installation& l) {
         return "VARN.CFG not found\n  looked for " + (l.GameDir() / "VARN.CFG").string() + "; run varncfg in " +
                l.GameDir().string() + " to make it\n";
       }},
      {"no INFO.1", [](const Installation& l) { fs::remove(l.LordDir() / "INFO.1"); },
       [](const Installation& l) {
         return "INFO.1 not found\n  looked for " + (l.LordDir() / "INFO.1").string() +
                ", in the current directory, where LORD leaves it\n";
       }},
      {"no PLAYER.DAT", [](const Installation& l) { fs::remove(l.LordDir() / "PLAYER.DAT"); },
       [](const Installation& l) {
         return "PLAYER.DAT not found\n  looked for " + (l.LordDir() / "PLAYER.DAT").string() +
                ", in LORD's directory (line 3 of VARN.CFG)\n";
       }},
      {"no PLAYER.DAT, LORD's directory typed relative",
       [](const Installation& l) {
         fs::remove(l.LordDir() / "PLAYER.DAT");
         WriteFileBytes(l.GameDir() / "VARN.CFG", "BBS\r\nSysop\r\n.\r\n" + l.GameDir().string() + "\r\n");
       },
       [](const Installation& l) {
         return "PLAYER.DAT not found\n  looked for " + (l.LordDir() / "PLAYER.DAT").string() +
                ", in LORD's directory (line 3 of VARN.CFG)\n";
       }},
      {"no node1.dat, nor DOOR.CFG beside the drop files",
       [](const Installation& l) { fs::remove(l.LordDir() / "node1.dat"); },
       [](const Installation& l) {
         const std::string control = (l.LordDir() / "node1.dat").string();
         return "ERROR: Configuration file, " + control + ", is missing!\n  looked for " + control + ", then " +
                (l.LordDir() / "DOOR.CFG").string() + "\n";
       }},
  };
  // All at once: a start-up error's pause is 2 seconds.
  std::vector<std::unique_ptr<Installation>> lords;
  std::vector<std::unique_ptr<StartedProgram>> runs;
  for (const auto& c : cases) {
    lords.push_back(std::make_unique<Installation>());
    c.breakIt(*lords.back());
    runs.push_back(std::make_unique<StartedProgram>(lords.back()->Varn()));
  }
  // A drop file the door's reader looks for, through doorinfo.
  TempDir dir;
  dir.Write("node1.dat", "BBSTYPE DOORSYS\r\n");
  StartOptions options;
  options.argv = {Binary("doorinfo"), "1", "node1.dat"};
  options.directory = dir.str();
  StartedProgram doorinfo(options);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    StartedProgram& p = *runs[i];
    EXPECT_EQ(p.Wait(), 0) << c.name;
    EXPECT_NE(p.err().find(c.lines(*lords[i])), std::string::npos) << c.name << "\n" << p.err();
    EXPECT_EQ(p.out().find("looked for"), std::string::npos) << c.name << ": the caller got it";
  }
  EXPECT_EQ(doorinfo.Wait(), 0);
  EXPECT_NE(doorinfo.err().find("ERROR: Cannot load DOOR.SYS\n  looked for " + (dir / "DOOR.SYS").string() + "\n"),
            std::string::npos)
      << doorinfo.err();
}

// The installed varn (no VARN.EXE beside it: no game directory) started by
// hand in LORD's directory: one last line says where VARN.CFG was looked for
// and what to do, on the terminal too, where the caller's line is stdout.
TEST(ProgramStart, AVarnOutsideAGameDirectorySaysWhatToDo) {
  Installation lord;
  TempDir bin;
  fs::copy_file(Binary("varn"), bin / "varn");
  const std::string advice = "  looked for " + (bin / "VARN.CFG").string() + "; " + bin.str() +
                             " is no game directory (no VARN.EXE there); make one with varn-gamedir DIR, run "
                             "varncfg in DIR, and start DIR/VARN.EXE";
  for (const bool onTerminal : {false, true}) {
    StartOptions options;
    options.argv = {(bin / "varn").string(), "1"};
    options.directory = lord.LordDir().string();
    options.onTerminal = onTerminal;
    StartedProgram p(options);
    EXPECT_EQ(p.Wait(), 1) << "on a terminal: " << onTerminal;
    const std::string log = onTerminal ? p.out() : p.err();
    const std::string last = onTerminal ? "\r\n" : "\n";
    EXPECT_NE(log.find("VARN.CFG not found" + last + advice + last), std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() - advice.size() - last.size()), advice + last) << "the last line: " << log;
    if (!onTerminal) {
      EXPECT_EQ(p.out(), "");
    }
  }
}

// A remote run whose caller is on the terminal that is also stderr (the sysop
// trying the command by hand, or a BBS running doors on a pty): a failure
// before the caller's line was used is told there at the end; once the door is
// up the line is the caller's, and the door log stays off it.
TEST(ProgramStart, AFailureBeforeTheDoorIsUpIsShownOnTheTerminal) {
  const struct {
    const char* name;
    const char* remove;
    std::string shown;  // on the terminal, or nothing when it must not be
    bool doorUp;
    const char* generatorArgs = "--player=0 --remote";
  } cases[] = {
      {"no VARN.CFG", "varn/VARN.CFG", "VARN.CFG not found\r\n  looked for ", false},
      {"no node1.dat", "lord/node1.dat", "ERROR: Configuration file, ", false},
      {"no PLAYER.DAT", "lord/PLAYER.DAT", "PLAYER.DAT not found", true},
      // A local run: the console is on the terminal, and the lines come below
      // it once it is given back.
      {"a local run, no PLAYER.DAT", "lord/PLAYER.DAT", "PLAYER.DAT not found\r\n  looked for ", false,
       "--player=0"},
  };
  // All at once: a start-up error's pause is 2 seconds.
  std::vector<std::unique_ptr<Installation>> lords;
  std::vector<std::unique_ptr<StartedProgram>> runs;
  for (const auto& c : cases) {
    lords.push_back(std::make_unique<Installation>("bbs", c.generatorArgs));
    fs::remove(lords.back()->LordDir().parent_path() / c.remove);
    StartOptions options = lords.back()->Varn();
    options.onTerminal = true;
    runs.push_back(std::make_unique<StartedProgram>(options));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const Installation& lord = *lords[i];
    StartedProgram& p = *runs[i];
    EXPECT_EQ(p.Wait(), 0) << c.name;
    if (c.doorUp) {
      EXPECT_EQ(p.out().find(c.shown), std::string::npos) << c.name << ": the caller got the door log";
      EXPECT_EQ(p.out().find("looked for"), std::string::npos) << c.name << ": the caller got the door log";
    } else {
      EXPECT_NE(p.out().find(c.shown), std::string::npos) << c.name << "\n" << p.out();
      EXPECT_NE(p.out().find("looked for " + lord.LordDir().parent_path().string()), std::string::npos)
          << c.name << "\n" << p.out();
    }
  }
}

// A local run on a terminal with stderr given a file, as a sysop keeps a
// node's log: the door log goes to the file, not into the drawing.
TEST(ProgramStart, ALocalRunOnATerminalKeepsItsLogInTheFileStderrNames) {
  Installation lord("bbs", "--player=0");
  fs::remove(lord.LordDir() / "PLAYER.DAT");
  const fs::path log = lord.LordDir() / "node1.log";
  StartOptions options;
  options.argv = {"/bin/sh", "-c", "exec \"$0\" 1 2>>\"$1\"", (lord.GameDir() / "varn").string(), log.string()};
  options.directory = lord.LordDir().string();
  options.onTerminal = true;
  StartedProgram p(options);
  EXPECT_EQ(p.Wait(), 0);
  const std::string logged = ReadFileBytes(log);
  EXPECT_NE(logged.find("Dos 5.0+ Detected\n"), std::string::npos) << logged;
  EXPECT_NE(logged.find("PLAYER.DAT not found\n  looked for " + (lord.LordDir() / "PLAYER.DAT").string()),
            std::string::npos)
      << logged;
  EXPECT_EQ(p.out().find("looked for"), std::string::npos) << "the log was drawn over the screen";
}

}  // namespace
}  // namespace varn::test
