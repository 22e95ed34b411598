// LORD's list of in-game modules, 3RDPARTY.DAT: text lines, ";" starting a
// comment, every other line (empty ones too) part of a two-line entry: the
// program line, then the module's name in LORD's backtick colours.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varn {

// Joined to LordDirectory (JoinDirectory); named "3RDPARTY.DAT" in messages.
inline constexpr std::string_view kIgmListFile = "3rdparty.dat";
inline constexpr std::string_view kIgmListMessageName = "3RDPARTY.DAT";
// The game's entry: JoinDirectory(GameDirectory, kIgmProgram) + kIgmParameter,
// then kIgmNameLine.
inline constexpr std::string_view kIgmProgram = "VARN.EXE";
inline constexpr std::string_view kIgmParameter = " *";
inline constexpr std::string_view kIgmNameLine = "`0V`2arnholt";

// A directory the sysop typed, joined with a file name by the separator the
// directory itself uses last: "/" for a Linux path (/home/bbs/lord gives
// /home/bbs/lord/3rdparty.dat, a file a LORD on Linux can open), "\" for a DOS
// path (C:\DOORS\VARN gives C:\DOORS\VARN\VARN.EXE, for a LORD under a DOS
// emulator) and for a directory with no separator at all.
char DirectorySeparator(std::string_view directory);
std::string JoinDirectory(std::string_view directory, std::string_view name);
// The game's program line for LORD's list.
std::string IgmProgramLine(std::string_view gameDirectory);
// LORD offers 9 modules; 17 counted lines means nine two-line entries.
inline constexpr int kMaxCountedIgmLines = 16;

// The file's lines as the DOS reader gives them (255 characters at most, a
// Ctrl-Z ends the file); at least one line, so an empty file is one empty line.
// The table grows with the file, so no line is lost when it is written back.
std::vector<std::string> ReadIgmLines(std::string_view contents);
// Every line ended by CR LF.
std::string IgmLinesText(const std::vector<std::string>& lines);

bool IsIgmComment(std::string_view line);

// What the install check finds: the game already listed (its name line stands
// anywhere, comments included), or how many lines count against the limit.
struct IgmScan {
  bool installed = false;
  int counted = 0;  // non-comment lines, up to the first sight of the name
};
IgmScan ScanIgmLines(const std::vector<std::string>& lines);

// The index of the game's own program line: the last line holding
// gameDirectory, a separator ("\\" or "/", whichever this or an earlier
// VARNCFG wrote) and "VARN.EXE", that is followed by the name line or is the
// file's last line. An empty directory matches nothing.
std::optional<std::size_t> FindGameEntry(const std::vector<std::string>& lines,
                                         std::string_view gameDirectory);

}  // namespace varn
