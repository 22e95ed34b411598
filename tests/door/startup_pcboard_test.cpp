// The PCBOARD.SYS readers over built 128-byte blocks, and the MBF conversion
// of PCBoard 12's times.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "door/startup/mbf.h"
#include "door/startup/pcboard_sys.h"
#include "door/startup_fixture.h"
#include "platform/machine/program_end.h"

namespace varn::test {
namespace {

TEST(StartupMbf, ConvertsExactly) {
  const struct {
    MbfSingle bytes;
    double value;
  } cases[] = {
      {{0x00, 0x00, 0x00, 0x00}, 0.0},
      {{0x12, 0x34, 0x56, 0x00}, 0.0},  // exponent 0 is zero whatever the mantissa
      {{0x00, 0x00, 0x00, 0x81}, 1.0},
      {{0x00, 0x00, 0x80, 0x81}, -1.0},
      {{0x00, 0x00, 0x00, 0x80}, 0.5},
      {{0x00, 0x00, 0x16, 0x8A}, 600.0},
      {{0x00, 0x00, 0x61, 0x8A}, 900.0},
      {{0x00, 0x00, 0x20, 0x83}, 5.0},
      {{0x00, 0x00, 0x96, 0x8A}, -600.0},
      {{0x01, 0x00, 0x00, 0x81}, 1.0 + std::ldexp(1.0, -23)},
      {{0xFF, 0xFF, 0x7F, 0xFF}, std::ldexp(2.0 - std::ldexp(1.0, -23), 126)},
      {{0x00, 0x00, 0x00, 0x01}, std::ldexp(1.0, -128)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MbfToDouble(c.bytes), c.value) << std::hex << int(c.bytes[0]) << " " << int(c.bytes[1]) << " "
                                             << int(c.bytes[2]) << " " << int(c.bytes[3]);
}

// MBF of a value exactly representable in 24 bits of mantissa.
MbfSingle ToMbf(double v) {
  if (v == 0) return {0, 0, 0, 0};
  int e;
  const double m = std::frexp(std::fabs(v), &e);  // v = m * 2^e, 0.5 <= m < 1
  const auto mantissa = static_cast<std::uint32_t>(std::ldexp(m * 2 - 1, 23));
  return {static_cast<std::uint8_t>(mantissa), static_cast<std::uint8_t>(mantissa >> 8),
          static_cast<std::uint8_t>(((mantissa >> 16) & 0x7F) | (v < 0 ? 0x80 : 0)),
          static_cast<std::uint8_t>(e + 128)};
}

struct Block {
  std::string bytes = std::string(kPcboardBlockSize, ' ');
  Block& Put(std::size_t offset, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) bytes.at(offset + i) = text[i];
    return *this;
  }
  Block& Byte(std::size_t offset, std::uint8_t value) {
    bytes[offset] = static_cast<char>(value);
    return *this;
  }
  Block& Mbf(std::size_t offset, double value) {
    const MbfSingle m = ToMbf(value);
    for (int i = 0; i < 4; ++i) Byte(offset + i, m[i]);
    return *this;
  }
};

// PCBoard 14/15: a remote ANSI caller on COM1 at 9600 with 50 minutes.
Block Pcb15Remote() {
  Block b;
  b.Put(11, "Y").Put(13, "9600 ").Put(25, "PAUL").Put(84, "Paul Pcboard").Put(125, "1");
  b.Byte(109, 50).Byte(110, 0).Byte(127, 0);
  return b;
}

// PCBoard 12: 9600, ANSI, A 600 + C 900 - B 300 seconds.
Block Pcb12Remote() {
  Block b;
  b.Put(10, "96").Put(14, "PETER PAN").Put(57, "1");
  b.Mbf(72, 600).Mbf(76, 900).Mbf(80, 300);
  return b;
}

struct Pcb15Case {
  const char* label;
  BbsKind kind;
  std::function<void(Block&)> edit;
  std::function<bool(const StartupWorld&)> holds;
};

TEST(StartupPcboard15, Fields) {
  using K = BbsKind;
  const Pcb15Case cases[] = {
      {"remote caller", K::kPcb14, [](Block&) {},
       [](auto& w) {
         const auto& c = w.caller;
         return c.FirstName == "PAUL" && c.LastName == "PCBOARD" && c.BaudRate == 9600 &&
                w.config.PortNumber == 1 && c.GraphicsLevel == 3 && c.TimeLeft == 50 &&
                c.SecurityLevel == 50 && !c.LocalMode;
       }},
      {"Local text", K::kPcb15, [](Block& b) { b.Put(18, "Local").Put(125, "2"); },
       [](auto& w) { return w.caller.BaudRate == 0 && w.config.PortNumber == 0 && w.caller.LocalMode; }},
      {"local in other case is not", K::kPcb15, [](Block& b) { b.Put(18, "LOCAL"); },
       [](auto& w) { return w.caller.BaudRate == 9600 && !w.caller.LocalMode; }},
      {"speed 0 clears the port", K::kPcb14, [](Block& b) { b.Put(13, "0    "); },
       [](auto& w) { return w.config.PortNumber == 0 && w.caller.LocalMode; }},
      {"speed padded on the left is no number", K::kPcb14, [](Block& b) { b.Put(13, " 2400"); },
       [](auto& w) { return w.caller.BaudRate == 2400; }},
      {"speed with a letter", K::kPcb14, [](Block& b) { b.Put(13, "9600x"); },
       [](auto& w) { return w.caller.BaudRate == 0 && w.caller.LocalMode; }},
      {"port 0", K::kPcb14, [](Block& b) { b.Put(125, "0"); },
       [](auto& w) { return w.caller.BaudRate == 9600 && w.caller.LocalMode; }},
      {"port not a digit", K::kPcb14, [](Block& b) { b.Put(125, "A"); },
       [](auto& w) { return w.config.PortNumber == 0 && w.caller.LocalMode; }},
      {"graphics N", K::kPcb14, [](Block& b) { b.Put(11, "N"); },
       [](auto& w) { return w.caller.GraphicsLevel == 1; }},
      {"graphics 7", K::kPcb14, [](Block& b) { b.Put(11, "7"); },
       [](auto& w) { return w.caller.GraphicsLevel == 1; }},
      {"graphics unknown is plain", K::kPcb14, [](Block& b) { b.Put(11, "y"); },
       [](auto& w) { return w.caller.GraphicsLevel == 1; }},
      {"RIP bit for PCB15", K::kPcb15, [](Block& b) { b.Put(11, "N").Byte(127, 0x02); },
       [](auto& w) { return w.caller.GraphicsLevel == 5; }},
      {"RIP bit ignored by PCB14", K::kPcb14, [](Block& b) { b.Put(11, "N").Byte(127, 0x02); },
       [](auto& w) { return w.caller.GraphicsLevel == 1; }},
      {"other flag bits are not RIP", K::kPcb15, [](Block& b) { b.Byte(127, 0xFD); },
       [](auto& w) { return w.caller.GraphicsLevel == 3; }},
      {"one-word full name", K::kPcb14, [](Block& b) { b.Put(84, "CHER                     "); },
       [](auto& w) { return w.caller.LastName == " "; }},
      {"full name without a space", K::kPcb14, [](Block& b) { b.Put(84, "ABCDEFGHIJKLMNOPQRSTUVWXY"); },
       [](auto& w) { return w.caller.LastName == "ABCDEFGHIJKLMNOPQRSTUVWXY"; }},
      {"three-word name keeps its space", K::kPcb14, [](Block& b) { b.Put(84, "mary ann smith"); },
       [](auto& w) { return w.caller.LastName == "ANN SMITH"; }},
      {"NUL padding trimmed", K::kPcb14,
       [](Block& b) { b.Put(25, std::string("\0\0JO\0\0\0\0\0\0\0\0\0\0\0", 15)); },
       [](auto& w) { return w.caller.FirstName == "JO"; }},
      {"minutes in 16 bits", K::kPcb14, [](Block& b) { b.Byte(109, 0x2C).Byte(110, 0x01); },
       [](auto& w) { return w.caller.TimeLeft == 300; }},
      {"minutes beyond MaxTime", K::kPcb14, [](Block& b) { b.Byte(109, 0xFF).Byte(110, 0x7F); },
       [](auto& w) { return w.caller.TimeLeft == 999; }},
  };
  for (const auto& c : cases) {
    StartupWorld w;
    w.config.BbsType = c.kind;
    Block b = Pcb15Remote();
    c.edit(b);
    w.Write("PCBOARD.SYS", b.bytes + "bytes beyond the block are not read");
    ASSERT_FALSE(w.Load()) << c.label;
    EXPECT_TRUE(c.holds(w)) << c.label;
    EXPECT_TRUE(w.ConsoleLines().empty()) << c.label << ": no announcement";
  }
}

TEST(StartupPcboard12, Fields) {
  using Edit = std::function<void(Block&)>;
  const struct {
    const char* label;
    Edit edit;
    std::function<bool(const StartupWorld&)> holds;
  } cases[] = {
      {"remote caller", [](Block&) {},
       [](auto& w) {
         const auto& c = w.caller;
         return c.FirstName == "PETER" && c.LastName == "PAN" && c.BaudRate == 9600 && c.GraphicsLevel == 3 &&
                c.TimeLeft == 20 && c.SecurityLevel == 0 && !c.LocalMode && w.config.PortNumber == 3;
       }},
      {"speed 19", [](Block& b) { b.Put(10, "19"); }, [](auto& w) { return w.caller.BaudRate == 19200; }},
      {"speed 12", [](Block& b) { b.Put(10, "12"); }, [](auto& w) { return w.caller.BaudRate == 1200; }},
      {"speed 24", [](Block& b) { b.Put(10, "24"); }, [](auto& w) { return w.caller.BaudRate == 2400; }},
      {"speed 48", [](Block& b) { b.Put(10, "48"); }, [](auto& w) { return w.caller.BaudRate == 4800; }},
      {"speed 30", [](Block& b) { b.Put(10, "30"); }, [](auto& w) { return w.caller.BaudRate == 300; }},
      {"speed L", [](Block& b) { b.Put(10, "LO"); },
       [](auto& w) { return w.caller.BaudRate == 300 && w.caller.LocalMode; }},
      {"graphics 0", [](Block& b) { b.Put(57, "0"); }, [](auto& w) { return w.caller.GraphicsLevel == 1; }},
      {"three-word name", [](Block& b) { b.Put(14, "MARY ANN SMITH"); },
       [](auto& w) { return w.caller.FirstName == "MARY" && w.caller.LastName == "ANNSMITH"; }},
      {"NUL separates", [](Block& b) { b.Put(14, std::string("ANN\0LEE\0\0", 9)); },
       [](auto& w) { return w.caller.FirstName == "ANN" && w.caller.LastName == "LEE"; }},
      {"leading space", [](Block& b) { b.Put(14, " JO       "); },
       [](auto& w) { return w.caller.FirstName.empty() && w.caller.LastName == "JO"; }},
      {"above 255 minutes", [](Block& b) { b.Mbf(72, 60000); },
       [](auto& w) { return w.caller.TimeLeft == 255; }},
      {"half a minute rounds up", [](Block& b) { b.Mbf(72, 630); },
       [](auto& w) { return w.caller.TimeLeft == 21; }},
      {"just under a half rounds down", [](Block& b) { b.Mbf(72, 629); },
       [](auto& w) { return w.caller.TimeLeft == 20; }},
      {"fractions truncated first", [](Block& b) { b.Mbf(72, 629.75).Mbf(80, 299.5); },
       [](auto& w) { return w.caller.TimeLeft == 21; }},  // 629 + 900 - 299 = 1230 s = 20.5 min
      {"negative result is no time", [](Block& b) { b.Mbf(80, 3000); },
       [](auto& w) { return w.caller.TimeLeft == 0; }},
      {"all zero", [](Block& b) { b.Mbf(72, 0).Mbf(76, 0).Mbf(80, 0); },
       [](auto& w) { return w.caller.TimeLeft == 0; }},
      {"huge values", [](Block& b) { b.Byte(75, 0xFF).Byte(79, 0xFF); },
       [](auto& w) { return w.caller.TimeLeft == 255; }},
  };
  for (const auto& c : cases) {
    StartupWorld w;
    w.config.BbsType = BbsKind::kPcb12;
    w.config.PortNumber = 3;  // from COMPORT: this reader leaves it
    w.caller.LocalMode = true;
    w.caller.SecurityLevel = 9;
    Block b = Pcb12Remote();
    c.edit(b);
    w.Write("pcboard.sys", b.bytes);
    ASSERT_FALSE(w.Load()) << c.label;
    EXPECT_TRUE(c.holds(w)) << c.label;
  }
}

TEST(StartupPcboard, Fixtures) {
  StartupWorld rip;
  rip.config.BbsType = BbsKind::kPcb15;
  rip.Fixture("dropfiles/pcboard15_rip_com1.sys", "PCBOARD.SYS");
  ASSERT_FALSE(rip.Load());
  EXPECT_EQ(rip.caller.GraphicsLevel, 5);
  EXPECT_EQ(rip.caller.FirstName, "PAUL");
  EXPECT_EQ(rip.caller.LastName, "PCBOARD");

  StartupWorld local;
  local.config.BbsType = BbsKind::kPcb14;
  local.Fixture("dropfiles/pcboard15_local.sys", "PCBOARD.SYS");
  ASSERT_FALSE(local.Load());
  EXPECT_TRUE(local.caller.LocalMode);
  EXPECT_EQ(local.config.PortNumber, 0);

  StartupWorld pcb12;
  pcb12.config.BbsType = BbsKind::kPcb12;
  pcb12.Fixture("dropfiles/pcboard12_9600_20min.sys", "PCBOARD.SYS");
  ASSERT_FALSE(pcb12.Load());
  EXPECT_EQ(pcb12.caller.TimeLeft, 20);
  EXPECT_EQ(pcb12.caller.BaudRate, 9600);
  EXPECT_EQ(pcb12.caller.LastName, "PANPCB");
}

TEST(StartupPcboard, OpenFailureAndShortFile) {
  const struct {
    BbsKind kind;
    const char* message;
  } cases[] = {
      {BbsKind::kPcb14, "... Unable to open pcboard.sys file..."},
      {BbsKind::kPcb15, "... Unable to open pcboard.sys file..."},
      {BbsKind::kPcb12, "Can't read system file PCBOARD.SYS"},
  };
  for (const auto& c : cases) {
    StartupWorld w;
    w.config.BbsType = c.kind;
    w.config.DropFilePath = "drop\\";
    w.Fixture("dropfiles/pcboard15_local.sys", "PCBOARD.SYS");  // not in drop\ .
    ExpectStartupError(w, w.Load(), c.message, c.message);
    EXPECT_EQ(w.ConsoleLines().size(), 1u) << "no announcement";

    StartupWorld shortFile;
    shortFile.config.BbsType = c.kind;
    shortFile.config.DropFilePath = "drop\\";
    shortFile.Fixture("dropfiles/pcboard_short_100_bytes.sys", "drop/PCBOARD.SYS");
    try {
      shortFile.Load();
      ADD_FAILURE() << c.message << ": a short file was taken";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(SplitDosPath(e.File()).components.back(),
                c.kind == BbsKind::kPcb12 ? "PCBOARD.SYS" : "PCBoard.Sys");
      EXPECT_NE(e.Failure().find("100 of the 128 bytes"), std::string::npos) << e.Failure();
    }
  }
}

}  // namespace
}  // namespace varn::test
