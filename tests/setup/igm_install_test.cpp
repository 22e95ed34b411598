// Installing and removing the game's entry in 3RDPARTY.DAT, checked on the file's bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "setup/igm_list.h"
#include "setup_fixture.h"

namespace varn {
namespace {

using test::ReadFileBytes;
using test::SetupRun;

constexpr const char* kGameDir = "C:\\DOORS\\VARN";
const std::string kEntry = "C:\\DOORS\\VARN\\VARN.EXE *\r\n`0V`2arnholt\r\n";

std::string Fixture(const std::string& name) {
  return ReadFileBytes(std::string(VARN_TEST_DATA "/setup/") + name);
}

// A run whose LORD directory (a subdirectory "lord") holds a 3RDPARTY.DAT.
struct IgmRun : SetupRun {
  explicit IgmRun(const std::optional<std::string>& list, std::string gameDir = kGameDir) {
    std::filesystem::create_directories(dir / "lord");
    if (list) dir.Write("lord/3RDPARTY.DAT", *list);
    program->config() = {"The Pit", "Joe Sysop", dir.str() + "\\lord", std::move(gameDir)};
  }
  std::string List() const { return dir.Read("lord/3RDPARTY.DAT"); }
  bool ListExists() const { return std::filesystem::exists(dir / "lord/3RDPARTY.DAT"); }
};

TEST(InstallIgm, AppendsTheEntryKeepingEveryLine) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"8 entries and comments", Fixture("eight_entries.dat"), Fixture("eight_entries.dat") + kEntry},
      {"empty file: one empty line, then the entry", "", "\r\n" + kEntry},
      {"more than 30 lines, none lost", Fixture("long_list.dat"), Fixture("long_list.dat") + kEntry},
      {"a Ctrl-Z ends the file", Fixture("ctrl_z.dat"),
       "C:\\LORD\\IGM\\BARAK\\BARAK.EXE *\r\n`0Barak's `2House\r\n" + kEntry},
      {"no line end at the end", "A.EXE *\r\n`2A", "A.EXE *\r\n`2A\r\n" + kEntry},
      {"lone LF ends and bytes kept", "; caf\x82 \t \r\n\nB.EXE *\n`2B  \r\n",
       "; caf\x82 \t \r\n\r\nB.EXE *\r\n`2B  \r\n" + kEntry},
      {"a line over 255 characters is cut", std::string(300, 'L') + "\r\n",
       std::string(255, 'L') + "\r\n" + kEntry},
  };
  for (const Case& c : cases) {
    IgmRun run(c.before);
    EXPECT_EQ(run.Call("k", &SetupProgram::InstallIgm), 0) << c.name;
    EXPECT_EQ(run.List(), c.after) << c.name;
    EXPECT_EQ(run.Row(1), "Varnholt has been installed!") << c.name;
    EXPECT_EQ(run.Row(2), "<MORE>") << c.name;
    EXPECT_EQ(run.machine->console().WhereY(), 4) << c.name;  // a plain empty line after the pause
  }
}

TEST(InstallIgm, LeavesTheFileAloneWhenInstalledOrFull) {
  struct Case {
    const char* name;
    std::string list;
    std::string row;  // the message
    std::optional<int> exitCode;
  } cases[] = {
      {"name in a comment", Fixture("name_in_comment.dat"), "  VARN is already installed!", 0},
      {"already at the end", Fixture("eight_entries.dat") + kEntry, "  VARN is already installed!", 0},
      {"name in another case is not the name", "`0v`2ARNHOLT\r\n", "Varnholt has been installed!", 0},
      {"17 counted lines", Fixture("seventeen_lines.dat"),
       "The limit of IGMs is 9.  Please remove one to install this.", 0},
  };
  for (const Case& c : cases) {
    IgmRun run(c.list);
    EXPECT_EQ(run.Call("k", &SetupProgram::InstallIgm), c.exitCode) << c.name;
    EXPECT_EQ(run.Row(1), c.row) << c.name;
    EXPECT_EQ(run.Row(2), "<MORE>") << c.name;
    if (c.row[0] != 'V') {
      EXPECT_EQ(run.List(), c.list) << c.name;
    }
  }
}

TEST(InstallIgm, FullListEndsTheProgramAfterItsPause) {
  IgmRun run(Fixture("seventeen_lines.dat"));
  run.machine->console().WriteLn("stale text");
  EXPECT_EQ(run.Call("", &SetupProgram::InstallIgm), std::nullopt);  // waits at the pause
  EXPECT_EQ(run.Screen(), "The limit of IGMs is 9.  Please remove one to install this.\n<MORE>");
  IgmRun again(Fixture("seventeen_lines.dat"));
  EXPECT_EQ(again.Call("k", &SetupProgram::InstallIgm), 0);
  EXPECT_EQ(again.machine->console().WhereY(), 4);
}

TEST(InstallIgm, MissingListIsReportedAndNotCreated) {
  IgmRun run(std::nullopt);
  EXPECT_EQ(run.Call("k", &SetupProgram::InstallIgm), 0);
  EXPECT_FALSE(run.ListExists());
  EXPECT_EQ(run.Row(1), "");
  EXPECT_EQ(run.Row(2), "  " + run.dir.str() + "\\lord\\3RDPARTY.DAT not found");
  EXPECT_EQ(run.Row(3), "<MORE>");
}

TEST(InstallIgm, TrailingBackslashInTheLordDirectoryStillFindsTheList) {
  IgmRun run(std::string("A.EXE *\r\n`2A\r\n"));
  run.program->config().LordDirectory += "\\";
  EXPECT_EQ(run.Call("k", &SetupProgram::InstallIgm), 0);
  EXPECT_EQ(run.List(), "A.EXE *\r\n`2A\r\n" + kEntry);
}

TEST(InstallIgm, FailedWriteIsAnErrorAndLeavesTheOldList) {
  IgmRun run(Fixture("eight_entries.dat"));
  run.faults->failReplace = "3rdparty.dat";
  EXPECT_EQ(run.Call("k", &SetupProgram::InstallIgm), RuntimeError::kExitCode);
  EXPECT_EQ(run.List(), Fixture("eight_entries.dat"));
  EXPECT_EQ(run.Screen(), "");  // no success message
}

TEST(UninstallIgm, RemovesOnlyTheGamesOwnEntry) {
  const std::string shared = Fixture("shared_directory.dat");
  struct Case {
    const char* name;
    std::string before;
    std::string gameDir;
    std::string after;
  } cases[] = {
      {"after install among 8 entries", Fixture("eight_entries.dat") + kEntry, kGameDir,
       Fixture("eight_entries.dat")},
      {"directory in other modules' lines above and below", shared, kGameDir,
       "; modules\r\nC:\\DOORS\\VARN2\\OTHER.EXE *\r\n`3Other Place\r\n"
       "C:\\DOORS\\VARN\\ADDON\\ADDON.EXE *\r\n`4Varn Addon\r\n"
       "C:\\DOORS\\VARN\\VARN.EXE.OLD *\r\n`8Old copy\r\n"},
      {"entry on the last line", "A.EXE *\r\n`2A\r\nC:\\DOORS\\VARN\\VARN.EXE *\r\n", kGameDir,
       "A.EXE *\r\n`2A\r\n"},
      {"the last of two entries", kEntry + "; note\r\n" + kEntry, kGameDir, kEntry + "; note\r\n"},
      {"more than 30 lines, none lost", Fixture("long_list.dat") + kEntry, kGameDir,
       Fixture("long_list.dat")},
      {"Linux directory", "/srv/lord/a.exe *\r\n`2A\r\n/srv/varn\\VARN.EXE *\r\n`0V`2arnholt\r\n",
       "/srv/varn", "/srv/lord/a.exe *\r\n`2A\r\n"},
  };
  for (const Case& c : cases) {
    IgmRun run(c.before, c.gameDir);
    EXPECT_EQ(run.Call("k", &SetupProgram::UninstallIgm), 0) << c.name;
    EXPECT_EQ(run.List(), c.after) << c.name;
    EXPECT_EQ(run.Row(1), "  Uninstalled!") << c.name;
    EXPECT_EQ(run.Row(2), "<MORE>") << c.name;
    EXPECT_EQ(run.program->CommandKey(), 'k') << c.name;  // the pause's key is kept for the menu
  }
}

TEST(UninstallIgm, NoEntryLeavesTheFileAlone) {
  struct Case {
    const char* name;
    std::string list;
    std::string gameDir;
  } cases[] = {
      {"not installed", Fixture("eight_entries.dat"), kGameDir},
      {"directory changed to one no line holds", Fixture("eight_entries.dat") + kEntry, "D:\\GAMES\\VARN"},
      {"new directory part of another module's path", Fixture("eight_entries.dat") + kEntry, "C:\\DOORS"},
      {"empty directory", Fixture("eight_entries.dat") + kEntry, ""},
      {"directory only in a module's path, not as VARN.EXE",
       "C:\\DOORS\\VARN\\ADDON\\ADDON.EXE *\r\n`4Addon\r\n", kGameDir},
      {"program line followed by another name", "C:\\DOORS\\VARN\\VARN.EXE *\r\n`4Someone else\r\n",
       kGameDir},
      {"empty file", "", kGameDir},
  };
  for (const Case& c : cases) {
    IgmRun run(c.list, c.gameDir);
    EXPECT_EQ(run.Call("k", &SetupProgram::UninstallIgm), 0) << c.name;
    EXPECT_EQ(run.List(), c.list) << c.name;
    EXPECT_EQ(run.Row(1), "Varnholt hasnt been installed yet!") << c.name;
    EXPECT_EQ(run.Row(2), "<MORE>") << c.name;
  }
}

TEST(UninstallIgm, MissingListIsReported) {
  IgmRun run(std::nullopt);
  EXPECT_EQ(run.Call("k", &SetupProgram::UninstallIgm), 0);
  EXPECT_FALSE(run.ListExists());
  EXPECT_EQ(run.Row(2), "  " + run.dir.str() + "\\lord\\3RDPARTY.DAT not found");
  EXPECT_EQ(run.Row(3), "<MORE>");
}

// LORD's directory is a value: a code cut off by its end shows as text and
// leaves the file's name after it whole, for both install and removal.
TEST(IgmList, MissingListUnderADirectoryEndingInACutCode) {
  for (const char* end : {"|", "|0"}) {
    for (auto step : {&SetupProgram::InstallIgm, &SetupProgram::UninstallIgm}) {
      IgmRun run(std::nullopt);
      run.program->config().LordDirectory += std::string("\\") + end;
      EXPECT_EQ(run.Call("k", step), 0) << end;
      EXPECT_EQ(run.Row(2), "  " + run.dir.str() + "\\lord\\" + end + "\\3RDPARTY.DAT not found") << end;
      EXPECT_EQ(run.Row(3), "<MORE>") << end;
    }
  }
}

TEST(UninstallIgm, FailedWriteIsAnErrorAndLeavesTheOldList) {
  IgmRun run(Fixture("eight_entries.dat") + kEntry);
  run.faults->failReplace = "3RDPARTY.DAT";
  EXPECT_EQ(run.Call("k", &SetupProgram::UninstallIgm), RuntimeError::kExitCode);
  EXPECT_EQ(run.List(), Fixture("eight_entries.dat") + kEntry);
  EXPECT_EQ(run.Screen(), "");
}

TEST(UninstallIgm, UnreadableListIsAnError) {
  IgmRun run(Fixture("eight_entries.dat") + kEntry);
  run.faults->failRead = "3RDPARTY.DAT";
  EXPECT_EQ(run.Call("k", &SetupProgram::UninstallIgm), RuntimeError::kExitCode);
  EXPECT_EQ(run.List(), Fixture("eight_entries.dat") + kEntry);
}

// A directory is joined with a file name by the separator it uses itself: the
// entry LORD reads names a file on the host the directory was typed for, and
// the message names the file that was looked for.
TEST(IgmList, FileNamesFollowTheDirectorysOwnSeparator) {
  struct Case {
    const char* name;
    std::string lordEnd;  // typed after the run's directory, itself a Linux path
    std::string listFile;  // where that puts 3RDPARTY.DAT
    std::string gameDir;
    std::string programLine;
    std::string notFound;  // the message after the directory
  } cases[] = {
      {"Linux paths", "/lord", "lord/3RDPARTY.DAT", "/srv/doors/varn", "/srv/doors/varn/VARN.EXE *",
       "/3RDPARTY.DAT not found"},
      {"DOS paths", "\\lord", "lord/3RDPARTY.DAT", "C:\\DOORS\\VARN", "C:\\DOORS\\VARN\\VARN.EXE *",
       "\\3RDPARTY.DAT not found"},
      {"the last separator decides", "\\x/lord", "x/lord/3RDPARTY.DAT", "C:\\GAMES/varn",
       "C:\\GAMES/varn/VARN.EXE *", "/3RDPARTY.DAT not found"},
      {"a trailing separator is doubled", "/lord/", "lord/3RDPARTY.DAT", "/srv/varn/", "/srv/varn//VARN.EXE *",
       "/3RDPARTY.DAT not found"},
      {"no separator: the DOS one", "/lord", "lord/3RDPARTY.DAT", "VARN", "VARN\\VARN.EXE *",
       "/3RDPARTY.DAT not found"},
  };
  const std::string before = "A.EXE *\r\n`2A\r\n";
  for (const Case& c : cases) {
    IgmRun install(std::nullopt, c.gameDir);
    std::filesystem::create_directories((install.dir / c.listFile).parent_path());
    install.dir.Write(c.listFile, before);
    install.program->config().LordDirectory = install.dir.str() + c.lordEnd;
    EXPECT_EQ(install.Call("k", &SetupProgram::InstallIgm), 0) << c.name;
    EXPECT_EQ(install.dir.Read(c.listFile), before + c.programLine + "\r\n`0V`2arnholt\r\n") << c.name;

    IgmRun uninstall(std::nullopt, c.gameDir);
    std::filesystem::create_directories((uninstall.dir / c.listFile).parent_path());
    uninstall.dir.Write(c.listFile, install.dir.Read(c.listFile));
    uninstall.program->config().LordDirectory = uninstall.dir.str() + c.lordEnd;
    EXPECT_EQ(uninstall.Call("k", &SetupProgram::UninstallIgm), 0) << c.name;
    EXPECT_EQ(uninstall.dir.Read(c.listFile), before) << c.name;

    // No list there: the message joins the name as the path tried was joined.
    for (auto step : {&SetupProgram::InstallIgm, &SetupProgram::UninstallIgm}) {
      IgmRun missing(std::nullopt, c.gameDir);
      missing.program->config().LordDirectory = missing.dir.str() + "/none" + c.lordEnd;
      EXPECT_EQ(missing.Call("k", step), 0) << c.name;
      EXPECT_EQ(missing.Row(2), "  " + missing.dir.str() + "/none" + c.lordEnd + c.notFound) << c.name;
    }
  }
}

// An entry written with the other separator (a Linux directory followed by
// "\\VARN.EXE", as VARNCFG once wrote it) is still the game's to remove.
TEST(UninstallIgm, FindsTheEntryWrittenWithEitherSeparator) {
  for (const char* line : {"/srv/varn\\VARN.EXE *", "/srv/varn/VARN.EXE *"}) {
    IgmRun run("A.EXE *\r\n`2A\r\n" + std::string(line) + "\r\n`0V`2arnholt\r\n", "/srv/varn");
    EXPECT_EQ(run.Call("k", &SetupProgram::UninstallIgm), 0) << line;
    EXPECT_EQ(run.List(), "A.EXE *\r\n`2A\r\n") << line;
  }
}

TEST(IgmList, InstallThenUninstallGivesTheFileBack) {
  for (const char* name : {"eight_entries.dat", "long_list.dat"}) {
    IgmRun run(Fixture(name));
    run.Call("k", &SetupProgram::InstallIgm);
    run.Call("k", &SetupProgram::UninstallIgm);
    EXPECT_EQ(run.List(), Fixture(name)) << name;
  }
}

}  // namespace
}  // namespace varn
