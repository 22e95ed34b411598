// An in-memory DOS file system for fuzz targets: the readers under test see the
// same case-blind paths as on disk, without a directory being created and
// removed for every input.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/files.h"

namespace varn::fuzz {

// The ranges locked in one file, and by which open file.
struct MemoryLocks {
  struct Range {
    const File* owner;
    std::int64_t offset, length;
  };
  std::vector<Range> held;
};

class MemoryFileSystem : public FileSystem {
 public:
  // The program lives in programDir, the process runs in currentDir; both are
  // absolute DOS paths such as "/GAME".
  explicit MemoryFileSystem(std::string programDir = "/GAME", std::string currentDir = "/NODE");

  // Puts a file in place (path as a DOS path, relative to the current directory).
  void Put(std::string_view dosPath, std::string contents);
  // The file's bytes, or nullptr when there is none.
  const std::string* Get(std::string_view dosPath) const;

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
  // The upper-cased absolute path that keys the file table.
  std::string Key(std::string_view dosPath) const;

  std::string programDir_;
  std::string currentDir_;
  std::map<std::string, std::shared_ptr<std::string>> files_;
  // Kept apart from the bytes: a file replaced whole keeps its locks, as the
  // game's lock file is never replaced.
  std::map<std::string, std::shared_ptr<MemoryLocks>> locks_;
};

}  // namespace varn::fuzz
