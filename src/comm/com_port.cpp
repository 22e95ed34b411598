#include "comm/com_port.h"

namespace varn {

ComPort::ComPort(Machine& machine) : uart_(machine), fossil_(machine), digi_(machine) {}

std::string ComPort::SelectDriver(DriverKind kind) {
  switch (kind) {
    case DriverKind::kFossil:
    case DriverKind::kFossilAsLeft:
      fossil_.SetAsLeft(kind == DriverKind::kFossilAsLeft);
      driver_ = &fossil_;
      break;
    case DriverKind::kDigi:
      driver_ = &digi_;
      break;
    case DriverKind::kUart:
      driver_ = &uart_;
      break;
  }
  return driver_->Select();
}

}  // namespace varn
