// The PC's file system as DOS programs see it: DOS paths (split at '\' and '/'),
// names matched without regard to case, files read and written at an offset.
// The host side (platform/host/posix_files) maps this onto the Linux tree.
#pragma once

#include <limits.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varn {

// Advisory byte-range locks, for the files several nodes share.
enum class LockWait { kNoWait, kWait };
enum class LockResult {
  kHeld,    // the range is this open file's until Unlock or its close
  kBusy,    // another holder has it (only without waiting)
  kFailed,  // the file system cannot lock it
};

// The longest host path: a path built from a LORD directory is a Linux path,
// bounded by Linux's limit rather than DOS's.
inline constexpr std::size_t kMaxHostPath = PATH_MAX;

// An open file. Reads report how many bytes came (short at the end); writes
// report failure instead of raising, so the caller can name the file.
class File {
 public:
  virtual ~File() = default;
  virtual std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t count) = 0;
  virtual bool WriteAt(std::int64_t offset, const void* data, std::size_t count) = 0;
  virtual std::int64_t Size() = 0;
  // Forces written bytes to the disk; false when the disk refused them.
  virtual bool Sync() = 0;
  // A write lock on bytes [offset, offset + length), which may lie beyond the
  // end. It belongs to this open file: closing another descriptor of the same
  // file does not let it go, and a program that dies lets go of all of its own.
  // A file of a kind that has no locks says kFailed.
  virtual LockResult Lock(std::int64_t /*offset*/, std::int64_t /*length*/, LockWait /*wait*/) {
    return LockResult::kFailed;
  }
  virtual void Unlock(std::int64_t /*offset*/, std::int64_t /*length*/) {}
};

// Why an open gave no file. A file that is not there (or a directory on the way
// that is not) is missing; something there that is no regular file (a FIFO, a
// directory, a device) is never opened as one; a file the host refuses to open
// (its permissions, a read-only file system) is there, and the reason says why.
enum class OpenFailure { kNone, kMissing, kNotRegular, kRefused };

struct OpenResult;

enum class OpenMode {
  kRead,          // existing file, read only
  kReadWrite,     // existing file, read and write
  kCreate,        // create or truncate, read and write
  kOpenOrCreate,  // read and write; created empty when missing, never truncated
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The host path a DOS path names: each component matched case-insensitively
  // (an exact match first); components that do not exist keep their spelling.
  virtual std::string Resolve(std::string_view dosPath) = 0;
  // True for a regular file; a directory does not count.
  virtual bool FileExists(std::string_view dosPath) = 0;
  virtual bool DirectoryExists(std::string_view dosPath) = 0;
  virtual std::unique_ptr<File> Open(std::string_view dosPath, OpenMode mode) = 0;
  // Open, with the reason when there is no file. A file system that cannot tell
  // (a test's stand-in) reports every failure as missing.
  virtual OpenResult TryOpen(std::string_view dosPath, OpenMode mode);
  // The whole file, or nothing when it cannot be opened or read, or is larger
  // than kMaxWholeFile (the files read whole are the game's small day files).
  virtual std::optional<std::string> ReadWhole(std::string_view dosPath) = 0;
  static constexpr std::int64_t kMaxWholeFile = std::int64_t{1} << 20;
  // Replaces the file's contents so that a reader never sees a missing, empty or
  // half-written file: written beside under a name no one else uses, synced,
  // then renamed over the old one. A symbolic link at the path stays: the file
  // it leads to is the one replaced, as a write through the link would change
  // it. False (and the old file untouched) when any step fails.
  virtual bool ReplaceWhole(std::string_view dosPath, std::string_view contents) = 0;
  virtual bool Remove(std::string_view dosPath) = 0;
  // The running program's full path: its directory then an 8-character name,
  // so dropping the last 8 characters leaves the directory with its separator.
  virtual std::string ProgramPath() = 0;
  virtual std::string CurrentDirectory() = 0;
};

struct OpenResult {
  std::unique_ptr<File> file;
  OpenFailure failure = OpenFailure::kNone;
  std::string reason;  // the host's words, as "Permission denied"; empty with a file
  std::int64_t size = -1;  // the file's size when it was opened
};

// The whole of a file just opened, or nothing when there is no file or it is
// larger than FileSystem::kMaxWholeFile. The file as it was
// at the open: that many bytes, in one read where the file gives them at once.
std::optional<std::string> ReadWholeOpened(const OpenResult& opened);

// A path as messages show it: one that holds a '/' is a host path, and is shown
// with every separator the host's way; a path written with '\' only is shown as
// written.
std::string ShownPath(std::string_view path);

// The full host path a DOS path names, as the door log shows what was looked
// for: resolved (FileSystem::Resolve) and, when relative, joined to the
// current directory.
std::string FullHostPath(FileSystem& files, std::string_view dosPath);

// Splits a DOS path into components at '\' and '/', dropping empty ones.
// Absolute is true when the path starts with a separator.
struct PathParts {
  bool absolute = false;
  std::string drive;  // "C:" when given; kept for display, not used on Linux
  std::vector<std::string> components;
};
PathParts SplitDosPath(std::string_view path);

// a..z to A..Z, other bytes unchanged (DOS upper-casing of names and keys).
char UpCase(char c);
std::string UpCase(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace varn
