#include "support/memory_files.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/text/text_case.h"

namespace varn::fuzz {

namespace {

// The file's bytes are shared with the table, so a write through an open file
// is seen by the next reader as on disk; so are its locks, so two opens of the
// file keep each other out of a locked range as two programs would.
class MemoryFile : public File {
 public:
  MemoryFile(std::shared_ptr<std::string> data, std::shared_ptr<MemoryLocks> locks)
      : data_(std::move(data)), locks_(std::move(locks)) {}
  ~MemoryFile() override {
    std::erase_if(locks_->held, [this](const MemoryLocks::Range& r) { return r.owner == this; });
  }
  std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t count) override {
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= data_->size()) return 0;
    const std::size_t n = std::min(count, data_->size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, data_->data() + offset, n);
    return n;
  }
  bool WriteAt(std::int64_t offset, const void* data, std::size_t count) override {
    // A fuzzed seek can be anywhere; a real disk would refuse a file this large.
    constexpr std::int64_t kMaxFileSize = 16 << 20;
    if (offset < 0 || offset > kMaxFileSize) return false;
    const auto end = static_cast<std::size_t>(offset) + count;
    if (end > data_->size()) data_->resize(end, '\0');
    if (count > 0) std::memcpy(data_->data() + offset, data, count);
    return true;
  }
  std::int64_t Size() override { return static_cast<std::int64_t>(data_->size()); }
  bool Sync() override { return true; }
  // One thread: a wait for a range another open file holds would never end.
  LockResult Lock(std::int64_t offset, std::int64_t length, LockWait) override {
    for (const MemoryLocks::Range& r : locks_->held)
      if (r.owner != this && r.offset < offset + length && offset < r.offset + r.length)
        return LockResult::kBusy;
    locks_->held.push_back({this, offset, length});
    return LockResult::kHeld;
  }
  void Unlock(std::int64_t offset, std::int64_t length) override {
    std::erase_if(locks_->held, [&](const MemoryLocks::Range& r) {
      return r.owner == this && r.offset >= offset && r.offset + r.length <= offset + length;
    });
  }

 private:
  std::shared_ptr<std::string> data_;
  std::shared_ptr<MemoryLocks> locks_;
};

}  // namespace

MemoryFileSystem::MemoryFileSystem(std::string programDir, std::string currentDir)
    : programDir_(std::move(programDir)), currentDir_(std::move(currentDir)) {}

std::string MemoryFileSystem::Key(std::string_view dosPath) const {
  PathParts parts = SplitDosPath(dosPath);
  std::vector<std::string> components;
  if (!parts.absolute) components = SplitDosPath(currentDir_).components;
  for (std::string& c : parts.components) {
    if (c == ".") continue;
    if (c == "..") {
      if (!components.empty()) components.pop_back();
      continue;
    }
    components.push_back(std::move(c));
  }
  std::string key;
  for (const std::string& c : components) key += "/" + UpCase(c);
  return key.empty() ? "/" : key;
}

void MemoryFileSystem::Put(std::string_view dosPath, std::string contents) {
  files_[Key(dosPath)] = std::make_shared<std::string>(std::move(contents));
}

const std::string* MemoryFileSystem::Get(std::string_view dosPath) const {
  const auto it = files_.find(Key(dosPath));
  return it == files_.end() ? nullptr : it->second.get();
}

std::string MemoryFileSystem::Resolve(std::string_view dosPath) { return Key(dosPath); }

bool MemoryFileSystem::FileExists(std::string_view dosPath) { return files_.count(Key(dosPath)) != 0; }

bool MemoryFileSystem::DirectoryExists(std::string_view dosPath) {
  const std::string prefix = Key(dosPath) + "/";
  if (prefix == "//") return true;
  const auto it = files_.lower_bound(prefix);
  return it != files_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

std::unique_ptr<File> MemoryFileSystem::Open(std::string_view dosPath, OpenMode mode) {
  const std::string key = Key(dosPath);
  auto it = files_.find(key);
  if (mode == OpenMode::kCreate || mode == OpenMode::kOpenOrCreate) {
    if (it == files_.end()) it = files_.emplace(key, std::make_shared<std::string>()).first;
    if (mode == OpenMode::kCreate) it->second->clear();
  }
  if (it == files_.end()) return nullptr;
  auto& locks = locks_[key];
  if (!locks) locks = std::make_shared<MemoryLocks>();
  return std::make_unique<MemoryFile>(it->second, locks);
}

std::optional<std::string> MemoryFileSystem::ReadWhole(std::string_view dosPath) {
  const std::string* data = Get(dosPath);
  if (!data) return std::nullopt;
  return *data;
}

bool MemoryFileSystem::ReplaceWhole(std::string_view dosPath, std::string_view contents) {
  Put(dosPath, std::string(contents));
  return true;
}

bool MemoryFileSystem::Remove(std::string_view dosPath) { return files_.erase(Key(dosPath)) != 0; }

std::string MemoryFileSystem::ProgramPath() { return programDir_ + "/VARN.EXE"; }

std::string MemoryFileSystem::CurrentDirectory() { return currentDir_; }

}  // namespace varn::fuzz
