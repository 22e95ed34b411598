// Installing VARN as a sysop does: `cmake --install` of this build into a
// prefix, the Debian package `cpack -G DEB` makes of it unpacked into a scratch
// root, a game directory made from the unpacked programs with varn-gamedir, and
// the packaged varn started through VARN.EXE on the demo installation.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "game_process.h"
#include "support/child_process.h"
#include "support/test_machine.h"
#include "support/vterm_screen.h"

namespace varn {
namespace {

namespace fs = std::filesystem;
using test::DemoInstallation;
using test::TempDir;
using test::VarnProcess;

constexpr const char* kMenuPrompt = "(D,M,T,Q)";

// A shell command's exit code and what it printed on stdout; the bound is a
// hang guard only, inside the test's own time limit.
using Result = test::CommandResult;
constexpr std::chrono::seconds kShellPatience{280};
Result Shell(const std::string& command) { return test::RunCommand(command, kShellPatience); }

std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

bool HasProgram(const std::string& name) { return Shell("command -v " + name + " >/dev/null").code == 0; }

// Every file under root, as paths relative to it.
std::set<std::string> FilesUnder(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
  return files;
}

// The caller's first screen, up to the Training Grounds' prompt, from the
// varn of a game directory; the run is then ended with Q.
std::string FirstScreen(DemoInstallation& lord, const std::string& program) {
  VarnProcess::Options options;
  options.program = program;
  VarnProcess varn(lord.LordDir(), options);
  const bool prompted = varn.WaitFor(kMenuPrompt);
  EXPECT_TRUE(prompted) << program << " never showed the menu; stderr: " << varn.errors();
  const std::string screen =
      varn.output().substr(0, varn.output().find(kMenuPrompt) + std::string_view(kMenuPrompt).size());
  varn.Send("Q");
  EXPECT_EQ(varn.Wait(), 0) << program << ": " << varn.errors();
  return screen;
}

// What an install puts under its prefix (the package's is /usr): the
// programs, their manual pages, the documentation and varn-web's pages (with
// xterm.js when the build had it from npm).
std::set<std::string> Installed(const std::string& prefix) {
  std::set<std::string> files;
  for (const char* file :
       {"bin/doorinfo", "bin/varn", "bin/varn-gamedir", "bin/varn-web", "bin/varncfg",
        "share/doc/varn/README.md", "share/doc/varn/changelog.gz", "share/doc/varn/copyright",
        "share/lintian/overrides/varn", "share/man/man1/doorinfo.1.gz", "share/man/man1/varn-gamedir.1.gz",
        "share/man/man1/varn-web.1.gz", "share/man/man1/varn.1.gz", "share/man/man1/varncfg.1.gz",
        "share/varn/VARN.DOC", "share/varn/web/index.html", "share/varn/web/watch.html",
        "share/varn/web/terminal.js", "share/varn/web/terminal.css"})
    files.insert(prefix + file);
  if (VARN_WEB_XTERM)
    for (const char* name : {"xterm.js", "xterm.css", "LICENSE"})
      files.insert(prefix + "share/varn/web/xterm/" + name);
  return files;
}

// The dependency names of a Depends field ("libc6 (>= 2.34), libgcc-s1 (>= 3.0)").
std::set<std::string> PackageNames(const std::string& depends) {
  std::set<std::string> names;
  std::stringstream in(depends);
  std::string item;
  while (std::getline(in, item, ',')) {
    item.erase(0, item.find_first_not_of(' '));
    item = item.substr(0, item.find_first_of(" \n"));
    if (!item.empty()) names.insert(item);
  }
  return names;
}

// One test: the install rules and the package read the same build tree, and
// both write its install manifest.
TEST(InstallE2e, CmakeInstallAndTheDebianPackage) {
  TempDir work;
  const fs::path prefix = work.path() / "prefix";
  ASSERT_EQ(Shell(VARN_CMAKE " --install " VARN_BINARY_DIR " --prefix " + Quote(prefix) + " >/dev/null").code,
            0);
  EXPECT_EQ(FilesUnder(prefix), Installed(""));
  EXPECT_EQ(test::ReadFileBytes(prefix / "share/doc/varn/README.md"),
            test::ReadFileBytes(fs::path(VARN_SOURCE_DIR) / "README.md"));

  if (!HasProgram("dpkg-deb"))
    GTEST_SKIP() << "dpkg-deb is missing: the Debian package is not built or tried";
  const fs::path packages = work.path() / "packages";
  const Result cpack = Shell(VARN_CPACK " -G DEB --config " VARN_BINARY_DIR "/CPackConfig.cmake -B " +
                             Quote(packages) + " 2>&1");
  ASSERT_EQ(cpack.code, 0) << cpack.out;
  fs::path deb;
  for (const auto& entry : fs::directory_iterator(packages))
    if (entry.path().extension() == ".deb") deb = entry.path();
  ASSERT_FALSE(deb.empty()) << cpack.out;

  // Only what the programs link: the C library and the C++ runtime (and a
  // sanitized build's runtimes).
  std::set<std::string> allowed{"libc6", "libgcc-s1", "libstdc++6"};
#ifdef VARN_SANITIZED
  allowed.insert({"libasan8", "libubsan1"});
#endif
  const std::set<std::string> depends = PackageNames(Shell("dpkg-deb -f " + Quote(deb) + " Depends").out);
  EXPECT_TRUE(depends.count("libc6") && depends.count("libstdc++6")) << "shlibdeps found the runtime";
  for (const std::string& name : depends) EXPECT_TRUE(allowed.count(name)) << "depends on " << name;

  const fs::path root = work.path() / "root";
  ASSERT_EQ(Shell("dpkg-deb -x " + Quote(deb) + " " + Quote(root)).code, 0);
  EXPECT_EQ(FilesUnder(root), Installed("usr/"));
  const std::string version = Shell("dpkg-deb -f " + Quote(deb) + " Version").out;
  EXPECT_EQ(Shell(Quote(root / "usr/bin/varn") + " --version").out, "varn " + version)
      << "the package's version is the program's";
  const std::string changelog = Shell("gzip -dc " + Quote(root / "usr/share/doc/varn/changelog.gz")).out;
  EXPECT_EQ(changelog.substr(0, changelog.find('\n') + 1),
            "varn (" + version.substr(0, version.find('\n')) + ") unstable; urgency=medium\n")
      << "the changelog's first entry is this version's";
  EXPECT_EQ(Shell("dpkg-deb -f " + Quote(deb) + " Section").out, "comm\n");

  // Each manual page is gzipped without a name or time stamp (the same bytes
  // every build) and is a page man shows, naming its program.
  for (const char* program : {"varn", "varncfg", "doorinfo", "varn-gamedir"}) {
    SCOPED_TRACE(program);
    const fs::path page = root / "usr/share/man/man1" / (std::string(program) + ".1.gz");
    const std::string gzipped = test::ReadFileBytes(page);
    ASSERT_GE(gzipped.size(), 10u);
    EXPECT_EQ(gzipped.substr(4, 4), std::string(4, '\0')) << "a time stamp in the gzip header";
    EXPECT_EQ(static_cast<unsigned char>(gzipped[3]) & 0x08, 0) << "a file name in the gzip header";
    if (!HasProgram("man")) continue;
    const Result shown = Shell("LC_ALL=C MANWIDTH=80 man -l " + Quote(page) + " 2>&1");
    EXPECT_EQ(shown.code, 0) << shown.out;
    EXPECT_NE(shown.out.find(std::string("NAME\n       ") + program + " "), std::string::npos) << shown.out;
  }

  // The game directory made from the unpacked programs, in one step; LORD
  // starts the game by the VARN.EXE link.
  DemoInstallation lord("--player=0 --remote", false);
  const std::string config = test::ReadFileBytes(lord.GameDir() / "VARN.CFG");
  const Result made = Shell(Quote(root / "usr/bin/varn-gamedir") + " " + Quote(lord.GameDir()));
  ASSERT_EQ(made.code, 0) << made.out;
  EXPECT_EQ(fs::read_symlink(lord.GameDir() / "VARN.EXE"), "varn");
  EXPECT_EQ(test::ReadFileBytes(lord.GameDir() / "VARN.DOC"),
            test::ReadFileBytes(fs::path(VARN_SOURCE_DIR) / "doc/VARN.DOC"))
      << "the document VARNCFG's menu names";
  EXPECT_EQ(test::ReadFileBytes(lord.GameDir() / "VARN.CFG"), config) << "the configuration is left alone";
  const std::string packaged = FirstScreen(lord, "VARN.EXE");

  // The same first screen as this build's own varn in a game directory of its own.
  DemoInstallation reference("--player=0 --remote");
  EXPECT_EQ(packaged, FirstScreen(reference, "varn"));
  test::VtermScreen screen;
  screen.Feed(packaged);
  std::string rows;
  for (int row = 1; row <= screen.Rows(); ++row) rows += screen.RowText(row) + "\n";
  EXPECT_NE(rows.find("Varnholts - Training Grounds"), std::string::npos) << rows;
}

// Each program's manual page names every option and door switch its --help
// lists, so the two cannot drift apart.
TEST(InstallE2e, ManualPagesNameEveryOptionOfTheHelp) {
  const std::regex option(R"((--[a-z][a-z-]*|/[A-Z])\b)");
  const std::map<std::string, std::string> programs = {{"varn", VARN_BINARY_DIR "/apps/varn"},
                                                       {"varncfg", VARN_BINARY_DIR "/apps/varncfg"},
                                                       {"doorinfo", VARN_BINARY_DIR "/apps/doorinfo"},
                                                       {"varn-web", VARN_SOURCE_DIR "/scripts/varn-web"}};
  for (const auto& [program, path] : programs) {
    SCOPED_TRACE(program);
    const Result help = Shell(path + " --help");
    ASSERT_EQ(help.code, 0);
    std::string page = test::ReadFileBytes(fs::path(VARN_SOURCE_DIR) / "man" / (program + ".1"));
    for (std::size_t at; (at = page.find("\\-")) != std::string::npos;) page.replace(at, 2, "-");
    const std::string options = help.out.substr(help.out.find('\n') + 1);  // below the usage line
    std::set<std::string> named;
    for (auto it = std::sregex_iterator(options.begin(), options.end(), option); it != std::sregex_iterator();
         ++it)
      named.insert((*it)[1]);
    EXPECT_GE(named.size(), 2u) << help.out;
    // The whole name: --console is not named by --console-dump.
    const auto pageNames = [&page](const std::string& name) {
      for (std::size_t at = page.find(name); at != std::string::npos; at = page.find(name, at + 1)) {
        const char next = at + name.size() < page.size() ? page[at + name.size()] : ' ';
        if (!(std::islower(static_cast<unsigned char>(next)) || next == '-')) return true;
      }
      return false;
    };
    for (const std::string& name : named)
      EXPECT_TRUE(pageNames(name)) << name << " is not in man/" << program << ".1";
  }
}

// varn-gamedir on its own: programs beside it copied in, the link made, a
// second run an update that keeps the sysop's files, and what it refuses.
TEST(InstallE2e, GameDirectoryMaker) {
  TempDir work;
  const fs::path bin = work.path() / "bin";
  fs::create_directories(bin);
  fs::copy_file(fs::path(VARN_SOURCE_DIR) / "scripts/varn-gamedir", bin / "varn-gamedir");
  fs::copy_file(VARN_BINARY_DIR "/apps/varn", bin / "varn");
  fs::copy_file(VARN_BINARY_DIR "/apps/varncfg", bin / "varncfg");
  fs::create_directories(work.path() / "share/varn");
  test::WriteFileBytes(work.path() / "share/varn/VARN.DOC", "the sysop's document\n");
  const std::string maker = Quote(bin / "varn-gamedir");

  struct Case {
    const char* name;
    std::function<void(const fs::path&)> before;  // on the game directory
    std::string arguments;                        // "DIR" stands for it
    int code;
    bool made;
  };
  const auto none = [](const fs::path&) {};
  const Case cases[] = {
      {"a new directory, parents too", none, "DIR", 0, true},
      {"an existing one with the sysop's files",
       [](const fs::path& d) {
         fs::create_directories(d);
         test::WriteFileBytes(d / "VARN.CFG", "cfg");
         test::WriteFileBytes(d / "VARN.DAT", "dat");
       },
       "DIR", 0, true},
      {"an update over older programs and an old link",
       [](const fs::path& d) {
         fs::create_directories(d);
         test::WriteFileBytes(d / "varn", "old");
         test::WriteFileBytes(d / "VARN.CFG", "cfg");
         fs::create_symlink("elsewhere", d / "VARN.EXE");
       },
       "DIR", 0, true},
      {"VARN.EXE a file of its own",
       [](const fs::path& d) {
         fs::create_directories(d);
         test::WriteFileBytes(d / "VARN.EXE", "mine");
       },
       "DIR", 1, false},
      {"no directory named", none, "", 2, false},
      {"two named", none, "DIR DIR", 2, false},
      {"an option", none, "--bogus", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir scratch;
    const fs::path dir = scratch.path() / "bbs" / "varn";
    c.before(dir);
    std::map<std::string, std::string> kept;
    for (const char* name : {"VARN.CFG", "VARN.DAT", "VARN.EXE"})
      if (fs::is_regular_file(fs::symlink_status(dir / name))) kept[name] = test::ReadFileBytes(dir / name);
    std::string arguments = c.arguments;
    for (std::size_t at; (at = arguments.find("DIR")) != std::string::npos;)
      arguments.replace(at, 3, Quote(dir));
    EXPECT_EQ(Shell(maker + " " + arguments + " >/dev/null 2>&1").code, c.code);
    for (const auto& [name, contents] : kept) EXPECT_EQ(test::ReadFileBytes(dir / name), contents) << name;
    if (!c.made) {
      EXPECT_FALSE(fs::exists(dir / "varn") && test::ReadFileBytes(dir / "varn") != "old");
      continue;
    }
    for (const char* program : {"varn", "varncfg"}) {
      EXPECT_EQ(test::ReadFileBytes(dir / program), test::ReadFileBytes(bin / program)) << program;
      EXPECT_TRUE((fs::status(dir / program).permissions() & fs::perms::owner_exec) != fs::perms::none);
    }
    EXPECT_EQ(fs::read_symlink(dir / "VARN.EXE"), "varn");
    EXPECT_EQ(test::ReadFileBytes(dir / "VARN.DOC"), "the sysop's document\n");
    EXPECT_EQ(FilesUnder(dir).count(".varn.new") + FilesUnder(dir).count(".varncfg.new") +
                  FilesUnder(dir).count(".VARN.DOC.new"),
              0u)
        << "no leftovers";
  }
  EXPECT_EQ(Shell(maker + " --help").code, 0);

  // Without the installed VARN.DOC the game directory is made all the same,
  // and the sysop is told which file was missing.
  fs::remove(work.path() / "share/varn/VARN.DOC");
  TempDir scratch;
  const Result made = Shell(maker + " " + Quote(scratch.path() / "varn") + " 2>&1");
  EXPECT_EQ(made.code, 0) << made.out;
  EXPECT_NE(made.out.find("share/varn/VARN.DOC is missing"), std::string::npos) << made.out;
  EXPECT_EQ(fs::read_symlink(scratch.path() / "varn/VARN.EXE"), "varn");
}

}  // namespace
}  // namespace varn
