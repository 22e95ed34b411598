#include "comm/com_port.h"

namespace varn {

ComPort::ComPort(Machine& machine) : uart_(machine), fossil_(machine), digi_(machine) {}

void ComPort::GetPortTable(std::array<std::uint16_t, kComPorts>& base,
                           std::array<std::uint8_t, kComPorts>& irq) const {
  base = kStandardPortTable.base;
  irq = kStandardPortTable.irq;
}

void ComPort::SetPortTable(const std::array<std::uint16_t, kComPorts>& base,
                           const std::array<std::uint8_t, kComPorts>& irq) {
  SetPortTable(PortTable{base, irq});
}

void ComPort::SetPortTable(const PortTable& table) {
  portTable_ = table;
  uart_.SetPortTable(table);
}

std::string ComPort::SelectFossilDriver() {
  driver_ = &fossil_;
  return fossil_.Select();
}

std::string ComPort::SelectDigiDriver() {
  driver_ = &digi_;
  return digi_.Select();
}

void ComPort::SelectUartDriver() { driver_ = &uart_; }

void ComPort::OpenPort(std::uint8_t port) {
  currentPort_ = port;
  portReady_ = driver_->Open(port);
}

}  // namespace varn
