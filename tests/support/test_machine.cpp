#include "support/test_machine.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "platform/host/files/posix_files.h"

namespace varn::test {

TestMachine::TestMachine(MachineSettings settings, Date date, TimeOfDay time) {
  auto manual = std::make_unique<ManualClock>(date, time);
  clock = manual.get();
  machine = std::make_unique<Machine>(std::move(manual),
                                      std::make_unique<host::PosixFileSystem>(VARN_BINARY_DIR "/varn"),
                                      std::move(settings));
}

TempDir::TempDir(bool chdir) : chdir_(chdir) {
  std::string pattern = (std::filesystem::temp_directory_path() / "varn-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  if (chdir_) {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  if (chdir_) std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& contents) const {
  std::filesystem::create_directories((path_ / name).parent_path());
  WriteFileBytes(path_ / name, contents);
}

std::string TempDir::Read(const std::string& name) const { return ReadFileBytes(path_ / name); }

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace varn::test
