#include "platform/dos/files.h"
#include "platform/text/numbers.h"

namespace varn {

OpenResult FileSystem::TryOpen(std::string_view dosPath, OpenMode mode) {
  OpenResult result;
  result.file = Open(dosPath, mode);
  if (!result.file) {
    result.failure = OpenFailure::kMissing;
    result.reason = "not found";
  } else {
    result.size = result.file->Size();
  }
  return result;
}

std::optional<std::string> ReadWholeOpened(const OpenResult& opened, std::string* failure) {
  auto fail = [&](std::string why) -> std::optional<std::string> {
    if (failure) *failure = std::move(why);
    return std::nullopt;
  };
  File* file = opened.file.get();
  if (!file) return fail(opened.reason.empty() ? "cannot be opened" : "cannot be opened (" + opened.reason + ")");
  const std::string tooLarge = "larger than " + DecimalText(FileSystem::kMaxWholeFile) + " bytes";
  if (opened.size > FileSystem::kMaxWholeFile) return fail(tooLarge);
  std::string data;
  if (opened.size > 0) {
    data.resize(static_cast<std::size_t>(opened.size));
    data.resize(file->ReadAt(0, data.data(), data.size()));
    // Short: the file shrank since the open (what is there is the file), or
    // a read failed (what came is not the file).
    if (data.size() < static_cast<std::size_t>(opened.size) && !file->ReadFailure().empty())
      return fail("read error (" + file->ReadFailure() + ")");
    return data;
  }
  // A file that says it is empty (or cannot say) may still have bytes to
  // give, as one the kernel makes while it is read: read to its end.
  char buffer[65536];
  std::int64_t offset = 0;
  for (;;) {
    const std::size_t n = file->ReadAt(offset, buffer, sizeof buffer);
    data.append(buffer, n);
    offset += static_cast<std::int64_t>(n);
    if (n < sizeof buffer) {
      if (!file->ReadFailure().empty()) return fail("read error (" + file->ReadFailure() + ")");
      break;
    }
    if (offset > FileSystem::kMaxWholeFile) return fail(tooLarge);  // it grew while read
  }
  return data;
}

std::string ShownPath(std::string_view path) {
  std::string shown(path);
  if (shown.find('/') == std::string::npos) return shown;
  for (char& c : shown)
    if (c == '\\') c = '/';
  return shown;
}

std::string FullHostPath(FileSystem& files, std::string_view dosPath) {
  std::string path = files.Resolve(dosPath);
  if (path.compare(0, 2, "./") == 0) path.erase(0, 2);
  if (path.empty() || path.front() != '/') {
    std::string directory = files.CurrentDirectory();
    if (directory.empty() || directory.back() != '/') directory += '/';
    path = path == "." ? directory : directory + path;
  }
  return path;
}

PathParts SplitDosPath(std::string_view path) {
  PathParts parts;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    parts.drive = std::string(path.substr(0, 2));
    path.remove_prefix(2);
  }
  parts.absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
  std::string current;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!current.empty()) parts.components.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) parts.components.push_back(std::move(current));
  return parts;
}

}  // namespace varn
