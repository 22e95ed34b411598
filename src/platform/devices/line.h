// The line side of a serial port: what a UART or a resident INT 14h driver
// exchanges with the modem and the caller beyond it. The host's backends (pipe,
// socket, serial device) implement it; BufferLine is one held in memory.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace varn {

// The modem's signals as the PC sees them on the RS-232 connector.
struct ModemSignals {
  bool dcd = false;  // carrier detect
  bool cts = false;  // clear to send
  bool dsr = false;  // data set ready
  bool ri = false;   // ring indicator
  bool operator==(const ModemSignals&) const = default;
};

// Told when the far end of a line did something.
class LineListener {
 public:
  virtual ~LineListener() = default;
  virtual void LineEvent() = 0;
};

class Line {
 public:
  virtual ~Line() = default;
  // The next byte from the far end, if one has arrived; never waits.
  virtual std::optional<std::uint8_t> Receive() = 0;
  // Up to count of the bytes that have arrived, in order, as Receive would give
  // them one by one; gives how many. Backends that buffer copy them at once.
  virtual std::size_t ReceiveSpan(std::uint8_t* out, std::size_t count) {
    std::size_t n = 0;
    while (n < count) {
      const auto byte = Receive();
      if (!byte) break;
      out[n++] = *byte;
    }
    return n;
  }
  // True when Receive would give a byte now.
  virtual bool ByteWaiting() = 0;
  // Queues a byte for the far end (the line batches and pushes it out).
  virtual void Send(std::uint8_t byte) = 0;
  // Queues as many of the bytes as the line has room for, in order; gives how
  // many. Backends that batch take the whole span at once.
  virtual std::size_t SendSpan(const std::uint8_t* data, std::size_t count) {
    std::size_t sent = 0;
    while (sent < count && CanSend()) Send(data[sent++]);
    return sent;
  }
  virtual ModemSignals Signals() = 0;
  // Whether Signals() changes only with an event told to the listener (a
  // line that learns of them by asking the device says false), so that a
  // sample taken since the last event is still what Signals() gives.
  virtual bool SignalsChangeOnEvents() const { return false; }
  // DTR and RTS from the PC's side.
  virtual void SetControl(bool dtr, bool rts) {
    (void)dtr;
    (void)rts;
  }
  // The line speed as the UART's divisor or a driver's rate code gives it.
  virtual void SetSpeed(std::int32_t bitsPerSecond) { (void)bitsPerSecond; }
  // Pushes queued output to the far end; returns once it has gone or the carrier has.
  virtual void Drain() {}
  // Drops output not yet pushed out / input not yet taken.
  virtual void PurgeOutput() {}
  virtual void PurgeInput() {}
  // Room for another byte without waiting.
  virtual bool CanSend() { return true; }
  // Bytes queued and not yet pushed out.
  virtual std::size_t PendingOutput() const { return 0; }

  // Who hears of what the far end did (input arrived, the signals or the
  // carrier changed): the serial hardware serves its UARTs then, instead of
  // looking at the line on every port access.
  void SetListener(LineListener* listener) { listener_ = listener; }

 protected:
  void NoteEvent() {
    if (listener_) listener_->LineEvent();
  }

 private:
  LineListener* listener_ = nullptr;
};

// A line held in memory: what the far end "sends" is queued by the test or the
// tool that owns it, and what the PC sends is collected.
class BufferLine : public Line {
 public:
  BufferLine() { signals_.dcd = signals_.cts = signals_.dsr = true; }

  std::optional<std::uint8_t> Receive() override;
  bool ByteWaiting() override { return !input_.empty(); }
  void Send(std::uint8_t byte) override { output_.push_back(static_cast<char>(byte)); }
  ModemSignals Signals() override {
    ++signalReads_;
    return signals_;
  }
  void SetControl(bool dtr, bool rts) override {
    dtr_ = dtr;
    rts_ = rts;
  }
  void SetSpeed(std::int32_t bitsPerSecond) override { speed_ = bitsPerSecond; }
  void Drain() override { ++drains_; }
  void PurgeOutput() override { ++outputPurges_; }
  void PurgeInput() override { input_.clear(); }
  bool CanSend() override { return canSend_; }

  // The far end's side.
  void Feed(std::string_view bytes) {
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    NoteEvent();
  }
  std::string TakeOutput() { return std::exchange(output_, {}); }
  const std::string& output() const { return output_; }
  ModemSignals& signals() {
    NoteEvent();  // the test may be about to change them
    return signals_;
  }
  void SetCanSend(bool on) { canSend_ = on; }
  bool dtr() const { return dtr_; }
  bool rts() const { return rts_; }
  std::int32_t speed() const { return speed_; }
  int drains() const { return drains_; }
  int outputPurges() const { return outputPurges_; }
  long signalReads() const { return signalReads_; }
  std::size_t inputLeft() const { return input_.size(); }

 private:
  std::deque<char> input_;
  std::string output_;
  ModemSignals signals_;
  bool dtr_ = false, rts_ = false, canSend_ = true;
  std::int32_t speed_ = 0;
  int drains_ = 0, outputPurges_ = 0;
  long signalReads_ = 0;
};

}  // namespace varn
