// The PC's serial vocabulary, spelled once for both sides of it: the UART's
// registers and bits (8250/16450/16550 data sheets), the 8259A's ports and
// end-of-interrupt command, the INT 14h function numbers and status bits of a
// FOSSIL driver (FSC-0015) and of a DigiBoard driver, and the standard COM1-COM4
// port table. The models in platform/ and the drivers in comm/ both use it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace varn {

// ---- UART ----------------------------------------------------------------

enum class UartRegister : std::uint16_t {
  kData = 0,             // RBR read, THR write; DLL while DLAB is set
  kInterruptEnable = 1,  // IER; DLM while DLAB is set
  kInterruptId = 2,      // IIR read, FCR write (16550)
  kLineControl = 3,
  kModemControl = 4,
  kLineStatus = 5,
  kModemStatus = 6,
  kScratch = 7,
};
inline constexpr std::uint16_t kUartRegisterCount = 8;

inline constexpr std::uint8_t kIerReceivedData = 0x01;
inline constexpr std::uint8_t kIerThre = 0x02;
inline constexpr std::uint8_t kIerLineStatus = 0x04;
inline constexpr std::uint8_t kIerModemStatus = 0x08;
// The four interrupt enables: the IER keeps only these.
inline constexpr std::uint8_t kIerDefined = kIerReceivedData | kIerThre | kIerLineStatus | kIerModemStatus;
// Bits no UART of the family reads back as set; an empty bus reads FFh.
inline constexpr std::uint8_t kIerNeverSet = 0xC0;
inline constexpr std::uint8_t kFloatingBus = 0xFF;

inline constexpr std::uint8_t kIirNoInterrupt = 0x01;
inline constexpr std::uint8_t kIirModemStatus = 0x00;
inline constexpr std::uint8_t kIirThre = 0x02;
inline constexpr std::uint8_t kIirReceivedData = 0x04;
inline constexpr std::uint8_t kIirLineStatus = 0x06;
inline constexpr std::uint8_t kIirFifoEnabled = 0xC0;
inline constexpr std::uint8_t kIirNeverSet = 0x30;

inline constexpr std::uint8_t kFcrEnable = 0x01;
inline constexpr std::uint8_t kFcrOff = 0x00;

inline constexpr std::uint8_t kLcrDlab = 0x80;
inline constexpr std::uint8_t kLcrTwoStopBits = 0x04;
inline constexpr std::uint8_t kLcrEightDataBits = 0x03;

inline constexpr std::uint8_t kMcrDtr = 0x01;
inline constexpr std::uint8_t kMcrRts = 0x02;
inline constexpr std::uint8_t kMcrOut1 = 0x04;
inline constexpr std::uint8_t kMcrOut2 = 0x08;
inline constexpr std::uint8_t kMcrLoop = 0x10;
// The MCR keeps only its five defined bits.
inline constexpr std::uint8_t kMcrDefined = kMcrDtr | kMcrRts | kMcrOut1 | kMcrOut2 | kMcrLoop;

inline constexpr std::uint8_t kLsrDataReady = 0x01;
inline constexpr std::uint8_t kLsrOverrun = 0x02;
inline constexpr std::uint8_t kLsrParity = 0x04;
inline constexpr std::uint8_t kLsrFraming = 0x08;
inline constexpr std::uint8_t kLsrBreak = 0x10;
inline constexpr std::uint8_t kLsrThre = 0x20;
inline constexpr std::uint8_t kLsrTemt = 0x40;
inline constexpr std::uint8_t kLsrErrors = kLsrOverrun | kLsrParity | kLsrFraming | kLsrBreak;

inline constexpr std::uint8_t kMsrDeltaCts = 0x01;
inline constexpr std::uint8_t kMsrDeltaDsr = 0x02;
inline constexpr std::uint8_t kMsrTrailingRi = 0x04;
inline constexpr std::uint8_t kMsrDeltaDcd = 0x08;
inline constexpr std::uint8_t kMsrDeltas = 0x0F;
inline constexpr std::uint8_t kMsrCts = 0x10;
inline constexpr std::uint8_t kMsrDsr = 0x20;
inline constexpr std::uint8_t kMsrRi = 0x40;
inline constexpr std::uint8_t kMsrDcd = 0x80;

// The clock the divisor divides, over 16: 1.8432 MHz / 16.
inline constexpr std::int32_t kUartBaseRate = 115200;
// What a 16550's receiver holds before it is read: its receive FIFO's depth.
inline constexpr std::size_t kUartReceiveFifo = 16;

// ---- 8259A interrupt controllers ------------------------------------------

inline constexpr std::uint16_t kPicPrimaryCommand = 0x20;
inline constexpr std::uint16_t kPicPrimaryMask = 0x21;
inline constexpr std::uint16_t kPicSecondaryCommand = 0xA0;
inline constexpr std::uint16_t kPicSecondaryMask = 0xA1;
inline constexpr std::uint8_t kPicEndOfInterrupt = 0x20;  // OCW2, non-specific
inline constexpr std::uint8_t kPicPrimaryVectors = 0x08;
inline constexpr std::uint8_t kPicSecondaryVectors = 0x70;
inline constexpr int kPicCascadeLine = 2;
inline constexpr int kIrqCount = 16;

// IRQ 0-7 on the primary's vectors, 8-15 on the secondary's.
constexpr std::uint8_t IrqVector(int irq) {
  return static_cast<std::uint8_t>(irq < 8 ? kPicPrimaryVectors + irq : kPicSecondaryVectors + (irq - 8));
}

// ---- INT 14h ---------------------------------------------------------------

inline constexpr std::uint8_t kSerialInt = 0x14;

// FOSSIL functions (FSC-0015).
enum class FossilFunction : std::uint8_t {
  kSetBaud = 0x00,
  kTransmit = 0x01,
  kReceive = 0x02,
  kStatus = 0x03,
  kInitialise = 0x04,
  kDeinitialise = 0x05,
  kSetDtr = 0x06,
  kTimerInfo = 0x07,
  kFlushOutput = 0x08,
  kPurgeOutput = 0x09,
  kPurgeInput = 0x0A,
  kWriteBlock = 0x19,  // CX bytes from ES:DI, no wait; AX = bytes taken
  kDriverInfo = 0x1B,
};

inline constexpr std::uint16_t kFossilSignature = 0x1954;
inline constexpr std::uint8_t kFossilHighestFunction = 0x1B;
inline constexpr std::uint8_t kFossilRevision = 5;
// A 16-bit field of a DOS record, low byte first.
struct Le16 {
  std::uint8_t low = 0, high = 0;
  void Set(std::uint16_t v) {
    low = static_cast<std::uint8_t>(v & 0xFF);
    high = static_cast<std::uint8_t>(v >> 8);
  }
};
// The driver information record of function 1Bh, as it lies in memory.
struct FossilInfoRecord {
  Le16 size;
  std::uint8_t standardRevision = 0;
  std::uint8_t driverRevision = 0;
  Le16 identOffset;  // far pointer to the identification
  Le16 identSegment;
  Le16 inputSize;
  Le16 inputFree;
  Le16 outputSize;
  Le16 outputFree;
  std::uint8_t screenWidth = 0;
  std::uint8_t screenHeight = 0;
  std::uint8_t rateCode = 0;
};
inline constexpr std::uint16_t kFossilInfoSize = 19;
static_assert(sizeof(FossilInfoRecord) == kFossilInfoSize, "the record is 19 bytes with no padding");
inline constexpr std::uint16_t kFossilInfoIdentPointer = 4;  // far pointer to the identification
static_assert(offsetof(FossilInfoRecord, identOffset) == kFossilInfoIdentPointer);
// Status bits, AH: received data available, overrun, room in the output
// buffer, output buffer empty, time-out; AL: bit 3 always set, carrier detect.
inline constexpr std::uint8_t kFossilRda = 0x01;
inline constexpr std::uint8_t kFossilOverrun = 0x02;
inline constexpr std::uint8_t kFossilThre = 0x20;
inline constexpr std::uint8_t kFossilTsre = 0x40;
inline constexpr std::uint8_t kFossilTimeout = 0x80;
inline constexpr std::uint8_t kFossilAlwaysSet = 0x08;
inline constexpr std::uint8_t kFossilDcd = 0x80;
// A BNU driver reads its own extended rate codes when BX = CX = this.
inline constexpr std::uint16_t kBnuExtendedRateKey = 0x69DC;

// DigiBoard functions.
enum class DigiFunction : std::uint8_t {
  kSend = 0x01,
  kReceive = 0x02,
  kStatus = 0x03,
  kPortControl = 0x05,
  kInformation = 0x06,  // AL = FFh name, 01h version, 02h board type
  kSetParameters = 0x09,
  kOpen = 0x0C,
  kWriteString = 0x0E,  // CX bytes from ES:BX; AX = bytes written
  kDrainOutput = 0x11,
  kFlowControl = 0xF4,
};

inline constexpr std::uint8_t kDigiInfoName = 0xFF;
inline constexpr std::uint8_t kDigiInfoVersion = 0x01;
inline constexpr std::uint8_t kDigiInfoBoard = 0x02;
inline constexpr std::uint8_t kDigiFailure = 0xFF;
// Line status (AH) and modem status (AL) bits, as the BIOS reports them.
inline constexpr std::uint8_t kDigiDataReady = 0x01;
inline constexpr std::uint8_t kDigiTransmitterReady = 0x20;
inline constexpr std::uint8_t kDigiTransmitterEmpty = 0x40;
inline constexpr std::uint8_t kDigiTimeout = 0x80;
inline constexpr std::uint8_t kDigiReceiveErrors = 0x8E;  // time-out, overrun, parity, framing
inline constexpr std::uint8_t kDigiCts = 0x10;
inline constexpr std::uint8_t kDigiDsr = 0x20;
inline constexpr std::uint8_t kDigiDcd = 0x80;
// Board types 1-5 of function 06h AL=02h, in the driver's order.
inline constexpr std::array<std::string_view, 5> kDigiBoards{"COM/Xi", "MC/Xi", "PC/Xe", "PC/Xi", "PC/Xm"};

// ---- COM1-COM4 -----------------------------------------------------------

inline constexpr int kComPorts = 4;

struct PortTable {
  std::array<std::uint16_t, kComPorts> base{};
  std::array<std::uint8_t, kComPorts> irq{};
  bool operator==(const PortTable&) const = default;
};

// The PC's standard assignment.
inline constexpr PortTable kStandardPortTable{{0x3F8, 0x2F8, 0x3E8, 0x2E8}, {4, 3, 4, 3}};

}  // namespace varn
