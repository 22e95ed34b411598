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

// Advisory byte-range locks, for the files several nodes share. A lock is only
// ever tried: a wait for one is made of tries by the program, which watches
// its caller and its time meanwhile (a blocking wait could outlive both).
enum class LockWait { kNoWait };
enum class LockResult {
  kHeld,    // the range is this open file's until Unlock or its close
  kBusy,    // another holder has it
  kFailed,  // the file system cannot lock it
};

// The longest host path: a path built from a LORD directory is a Linux path,
// bounded by Linux's limit rather than DOS's.
inline constexpr std::size_t kMaxHostPath = PATH_MAX;

// An open file. Reads report how many bytes came (short at the end, or at a
// read that failed: ReadFailure tells which); writes report failure instead
// of raising, so the caller can name the file.
class File {
 public:
  virtual ~File() = default;
  virtual std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t count) = 0;
  // Why the last ReadAt came back short: the host's words for a read that
  // failed ("Input/output error"), empty when it met the end of the file. A
  // short read is an end of file only when this is empty.
  virtual std::string ReadFailure() const { return {}; }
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
  // Who holds a lock that keeps a write lock on the range from this file: the
  // holder's process id; 0 when no one does; -1 when the system does not say
  // (a lock of an open file, as the nodes take, names no process).
  virtual std::int64_t LockHolder(std::int64_t /*offset*/, std::int64_t /*length*/) { return -1; }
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
  // For a look that may come to nothing; a reader that must tell a missing
  // file from one it could not read opens it (TryOpen, ReadWholeOpened).
  virtual std::optional<std::string> ReadWhole(std::string_view dosPath) = 0;
  static constexpr std::int64_t kMaxWholeFile = std::int64_t{1} << 20;
  // Replaces the file's contents so that a reader never sees a missing, empty or
  // half-written file: written beside under a name no one else uses, synced,
  // renamed over the old one, and the directory synced, so that once it
  // returns true a power cut keeps the new contents. A symbolic link at the
  // path stays: the file it leads to is the one replaced, as a write through
  // the link would change it; a hard link is not written through (its other
  // names keep the old contents). False when any step fails: the old file
  // untouched, except after a failed sync of the directory, when the new
  // contents are there but may not be on the disk.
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

// The whole of a file just opened, or nothing when there is no file, a read
// fails, or it is larger than FileSystem::kMaxWholeFile; failure (when given)
// then says which, in words for a run-time error. The file as it was at the
// open: that many bytes, in one read where the file gives them at once. A read
// that fails part way is never taken for the end of the file.
std::optional<std::string> ReadWholeOpened(const OpenResult& opened, std::string* failure = nullptr);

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

}  // namespace varn
