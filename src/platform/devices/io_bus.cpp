#include "platform/devices/io_bus.h"

#include <algorithm>

namespace varn {

void IoBus::Map(std::uint16_t base, std::uint16_t count, IoDevice* device) {
  ranges_.insert(ranges_.begin(), Range{base, count, device});
  Index();
}

void IoBus::Unmap(IoDevice* device) {
  std::erase_if(ranges_, [device](const Range& r) { return r.device == device; });
  Index();
}

void IoBus::Index() {
  index_.fill(nullptr);
  // Oldest first, so that a newer range covering the same port wins.
  for (std::size_t i = ranges_.size(); i-- > 0;) {
    const Range& r = ranges_[i];
    for (std::uint32_t port = r.base; port < std::uint32_t{r.base} + r.count && port < kIndexedPorts; ++port)
      index_[port] = &r;
  }
}

std::size_t IoBus::InRun(std::uint16_t port, std::uint16_t statusPort, std::uint8_t readyMask, std::uint8_t* out,
                         std::size_t count) {
  const Range* r = Find(port);
  if (r && Find(statusPort) == r)
    return r->device->ReadRun(static_cast<std::uint16_t>(port - r->base),
                              static_cast<std::uint16_t>(statusPort - r->base), readyMask, out, count);
  // Not one device: the loop as it is written, a port at a time.
  std::size_t n = 0;
  while (n < count && (In(statusPort) & readyMask)) out[n++] = In(port);
  return n;
}

const IoBus::Range* IoBus::FindAbove(std::uint16_t port) const {
  for (const Range& r : ranges_)
    if (port >= r.base && port - r.base < r.count) return &r;
  return nullptr;
}

}  // namespace varn
