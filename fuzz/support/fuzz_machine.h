// A fresh software PC for one fuzz input: manual clock, in-memory files, no host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/devices/clock.h"
#include "platform/machine/machine.h"
#include "support/memory_files.h"

namespace varn::fuzz {

struct FuzzMachine {
  explicit FuzzMachine(MachineSettings settings = {}) {
    auto clock = std::make_unique<ManualClock>(Date{2026, 12, 22, 2}, TimeOfDay{12, 0, 0, 0});
    auto files = std::make_unique<MemoryFileSystem>();
    this->clock = clock.get();
    this->files = files.get();
    machine = std::make_unique<Machine>(std::move(clock), std::move(files), std::move(settings));
  }
  ManualClock* clock = nullptr;
  MemoryFileSystem* files = nullptr;
  std::unique_ptr<Machine> machine;
};

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A broken promise of the code under test: reported the way a sanitizer
// reports, so libFuzzer keeps the input that broke it.
inline void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant violated: %s\n", what);
  std::abort();
}

}  // namespace varn::fuzz
