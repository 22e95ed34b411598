// The machine's file system on the Linux tree: DOS paths resolved component by
// component without regard to case (an exact match first), relative paths from
// the process's current directory.
#pragma once

#include <string>

#include "platform/files.h"
#include "platform/host/sys.h"

namespace varn::host {

class PosixFileSystem : public FileSystem {
 public:
  // programPath: the running executable's full path (see ProgramPath).
  explicit PosixFileSystem(std::string executablePath, Sys& sys = Sys::Real());

  std::string Resolve(std::string_view dosPath) override;
  bool FileExists(std::string_view dosPath) override;
  bool DirectoryExists(std::string_view dosPath) override;
  std::unique_ptr<File> Open(std::string_view dosPath, OpenMode mode) override;
  std::optional<std::string> ReadWhole(std::string_view dosPath) override;
  bool ReplaceWhole(std::string_view dosPath, std::string_view contents) override;
  bool Remove(std::string_view dosPath) override;
  std::string ProgramPath() override;
  std::string CurrentDirectory() override;

 private:
  // Removes the temporary files of earlier replacements of the same file that
  // a run left behind when it died.
  void RemoveStaleTemps(const std::string& dir, const std::string& prefix, const std::string& replaced);

  std::string executablePath_;
  Sys& sys_;
};

// The running executable's path, from /proc/self/exe (argv0 as a fallback).
std::string ExecutablePath(const char* argv0, Sys& sys = Sys::Real());

}  // namespace varn::host
