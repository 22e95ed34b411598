// The machine's file system on the Linux tree: DOS paths resolved component by
// component without regard to case (an exact match first), relative paths from
// the process's current directory. Directories found on the way are kept for
// the run (a sysop does not rename LORD's directory under a running node; one
// that fails is looked up again); a file's own name is looked up at every open,
// since other nodes create, replace and delete the shared files at any moment.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>

#include "platform/dos/files.h"
#include "platform/host/session/sys.h"

namespace varn::host {

class PosixFileSystem : public FileSystem {
 public:
  // programPath: the running executable's full path (see ProgramPath).
  explicit PosixFileSystem(std::string executablePath, Sys& sys = Sys::Real());

  std::string Resolve(std::string_view dosPath) override;
  bool FileExists(std::string_view dosPath) override;
  bool DirectoryExists(std::string_view dosPath) override;
  // Final: a stand-in for faults overrides TryOpen, which Open is made of.
  std::unique_ptr<File> Open(std::string_view dosPath, OpenMode mode) final;
  // Opened without blocking (a FIFO at the name must not hang the node) and
  // kept only when it is a regular file.
  OpenResult TryOpen(std::string_view dosPath, OpenMode mode) override;
  std::optional<std::string> ReadWhole(std::string_view dosPath) override;
  bool ReplaceWhole(std::string_view dosPath, std::string_view contents) override;
  bool Remove(std::string_view dosPath) override;
  std::string ProgramPath() override;
  std::string CurrentDirectory() override;

 private:
  // kUnreadable: the directory is there but could not be listed, so whether
  // the name is there under another spelling is not known.
  enum class Match { kFound, kNotThere, kNoDirectory, kUnreadable };
  // listError (when given) gets errno of a listing that failed.
  std::string FindOtherSpelling(const std::string& dir, const std::string& name, Match* match,
                                int* listError = nullptr);
  std::string MatchEntry(const std::string& dir, const std::string& name, Match* match = nullptr);
  // The other spelling name was found under in dir last time, or "".
  std::string SpellingHint(const std::string& dir, const std::string& name) const;
  void ForgetSpelling(const std::string& dir, const std::string& name);
  // Removes the temporary files of earlier replacements of the same file that
  // a run left behind when it died.
  void RemoveStaleTemps(const std::string& dir, const std::string& prefix, const std::string& replaced);
  // The host directory of all but the last component ("" or ending in '/');
  // fromCache tells whether a kept lookup went into it.
  std::string ResolveDirectory(const PathParts& parts, bool* fromCache);
  // All but the last component, as written, with '/' after each.
  static std::string WrittenDirectory(const PathParts& parts);
  // Runs attempt in the host directory of all but the last component: the
  // directories as written first (no lookup at all when they are there), else
  // as resolved component by component, looked up afresh once when a kept
  // lookup fails. attempt returns true when it found its directory missing.
  void WithDirectory(const PathParts& parts, const std::function<bool(const std::string&)>& attempt);
  // stat(2) of what the path names now (following links), the name as written first.
  bool StatEntry(std::string_view dosPath, struct stat* st);
  OpenResult OpenIn(const std::string& directory, const std::string& name, OpenMode mode,
                    bool* directoryFailed);

  std::string executablePath_;
  Sys& sys_;
  // Resolved parent + '/' + component as written -> the entry's name there.
  std::map<std::string, std::string, std::less<>> directories_;
  // Directory + '\0' + name as written -> the other spelling it was found under.
  std::map<std::string, std::string, std::less<>> spellings_;
  // Directories (as written) found spelt otherwise on the disk: not tried as
  // written again, their lookup is kept instead.
  std::set<std::string, std::less<>> spelledOtherwise_;
  // Files whose stale temporary files this run has removed already.
  std::set<std::string, std::less<>> swept_;
  // Directories (as written) found there as written.
  std::set<std::string, std::less<>> writtenThere_;
};

// The running executable's path, from /proc/self/exe (argv0 as a fallback).
std::string ExecutablePath(const char* argv0, Sys& sys = Sys::Real());

}  // namespace varn::host
