// The real varn with its caller on an inherited Telnet socket (--line=telnet:FD):
// the client's negotiation is answered and never taken as keys, the whole game
// goes over the socket and none of it to stdout, and the client hanging up is
// a carrier loss that ends the run through the door's way out.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "e2e/game_process.h"
#include "platform/host/lines/telnet.h"

namespace varn::host {
namespace {

// A caller's telnet client on a loopback TCP connection; the server end is
// left open (not close-on-exec) for varn to inherit.
class TelnetClient : TelnetDecoder::Sink {
 public:
  TelnetClient() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 1);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    client_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::connect(client_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    server_ = ::accept(listener, nullptr, nullptr);  // inherited by varn
    ::close(listener);
  }
  ~TelnetClient() {
    CloseServer();
    HangUp();
  }
  int server() const { return server_; }
  void CloseServer() {
    if (server_ >= 0) ::close(server_);
    server_ = -1;
  }
  void HangUp() {
    if (client_ >= 0) ::close(client_);
    client_ = -1;
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL), (ssize_t)bytes.size());
  }
  // Reads until the decoded screen text holds `text` after `from`.
  bool WaitFor(const std::string& text, std::size_t from = 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (screen_.find(text, from) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{client_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char block[4096];
      const ssize_t n = ::recv(client_, block, sizeof block, 0);
      if (n <= 0) break;
      wire_.append(block, static_cast<std::size_t>(n));
      for (ssize_t i = 0; i < n; ++i) decoder_.Feed(static_cast<std::uint8_t>(block[i]), *this);
    }
    return screen_.find(text, from) != std::string::npos;
  }
  const std::string& screen() const { return screen_; }
  const std::string& wire() const { return wire_; }
  const std::string& replies() const { return replies_; }

 private:
  void Data(std::uint8_t b) override { screen_.push_back(static_cast<char>(b)); }
  void Negotiate(std::uint8_t verb, std::uint8_t option) override {
    replies_ +=
        std::string{static_cast<char>(kTelnetIac), static_cast<char>(verb), static_cast<char>(option)};
  }
  int client_ = -1, server_ = -1;
  TelnetDecoder decoder_;
  std::string screen_, wire_, replies_;
};

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

TEST(TelnetVarnTest, WholeRunOverTheSocketWithNegotiationInTheMiddle) {
  test::DemoInstallation lord("--player=40 --remote");
  TelnetClient caller;
  test::VarnProcess::Options options;
  options.args = {"1", "--line=telnet:" + std::to_string(caller.server())};
  options.inherited = {caller.server()};
  test::VarnProcess varn(lord.LordDir(), options);
  caller.CloseServer();  // varn holds its copy

  // Negotiation before the first screen and between keys: none of it is a key
  // (a stray key at a menu would be ignored, but an FF or a 3 at "(D,M,T,Q)" would
  // show as a redraw or a choice; the screens below are exactly what the keys give).
  caller.Send(B({255, 253, 3, 255, 251, 31, 255, 250, 31, 0, 80, 0, 24, 255, 240, 255, 253, 24}));
  ASSERT_TRUE(caller.WaitFor("(D,M,T,Q)")) << caller.screen();
  std::size_t from = caller.screen().size();
  caller.Send(B({255, 253, 1}) + "T");
  ASSERT_TRUE(caller.WaitFor("(P,D,Q)", from)) << caller.screen().substr(from);
  from = caller.screen().size();
  caller.Send(B({255, 241, 255, 246}) + "Q");
  ASSERT_TRUE(caller.WaitFor("(D,M,T,Q)", from));
  from = caller.screen().size();
  caller.Send("Q");
  EXPECT_EQ(varn.Wait(), 0) << varn.errors();
  caller.WaitFor("\x01never", from);  // take the rest

  EXPECT_NE(caller.replies().find(B({255, 251, 3})), std::string::npos) << "WILL SUPPRESS-GO-AHEAD answered";
  EXPECT_NE(caller.replies().find(B({255, 254, 31})), std::string::npos) << "DONT NAWS";
  EXPECT_NE(caller.replies().find(B({255, 252, 24})), std::string::npos) << "WONT TERMINAL-TYPE";
  EXPECT_NE(caller.replies().find(B({255, 251, 1})), std::string::npos) << "WILL ECHO";
  EXPECT_EQ(varn.output(), "") << "nothing of the caller's goes to stdout";
}

TEST(TelnetVarnTest, ClientHangingUpIsACarrierLoss) {
  test::DemoInstallation lord("--player=40 --remote");
  TelnetClient caller;
  test::VarnProcess::Options options;
  options.args = {"1", "--line=telnet:" + std::to_string(caller.server())};
  options.inherited = {caller.server()};
  test::VarnProcess varn(lord.LordDir(), options);
  caller.CloseServer();
  ASSERT_TRUE(caller.WaitFor("(D,M,T,Q)")) << caller.screen();
  caller.HangUp();
  EXPECT_EQ(varn.Wait(), 0) << varn.errors();
  EXPECT_NE(varn.errors().find("Carrier Dropped, returning to BBS."), std::string::npos) << varn.errors();
}

}  // namespace
}  // namespace varn::host
