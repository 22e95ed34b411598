// The sysop view: a Unix-domain socket (owner-only) where a sysop's terminal,
// attached with socat or the like, sees the local console redrawn and types
// local keys, F1..F10 included. Watchers come and go; none can hold up the
// caller: writes never block, and one that falls too far behind is dropped.
#pragma once

#include <sys/types.h>
#include <sys/un.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/session/host_session.h"
#include "platform/host/session/sys.h"
#include "platform/host/terminal/key_decoder.h"
#include "platform/host/terminal/terminal.h"

namespace varn {
class Machine;
}

namespace varn::host {

class SysopView : public HostEndpoint {
 public:
  static constexpr std::size_t kMaxWatchers = 8;
  // Output a watcher has not taken yet; past this it is too slow and is dropped
  // (a whole redraw is about 40 KiB).
  static constexpr std::size_t kMaxPending = 256 * 1024;
  static constexpr std::size_t kReadChunk = 512;
  static constexpr mode_t kSocketMode = 0600;

  SysopView(Machine& machine, HostSession& session, std::string path);
  ~SysopView() override;
  SysopView(const SysopView&) = delete;
  SysopView& operator=(const SysopView&) = delete;

  // Creates the socket and joins the session. A stale socket left at the path
  // by an earlier run (no listener answers a connect) is replaced; a live one,
  // and anything else there (a file, a link, a directory), is refused and
  // left alone. False with error set on failure.
  bool Start(std::string* error);
  void Stop();
  const std::string& path() const { return path_; }

  // The listening socket.
  int PollFd() const override { return listenFd_; }
  void OnReady(short revents) override;
  // Frees the watchers that left before this round.
  void Flush() override;

 private:
  class Watcher;
  // True when the socket at the path has no listener; else error says why not.
  bool Stale(const sockaddr_un& address, std::string* error);
  void Accept();
  void Retire(Watcher* watcher);

  Machine& machine_;
  HostSession& session_;
  Sys& sys_;
  std::string path_;
  int listenFd_ = -1;
  ino_t socketInode_ = 0;
  dev_t socketDevice_ = 0;
  std::vector<std::unique_ptr<Watcher>> watchers_;
  // Left watchers wait here one round: the session may still hold them in the
  // list it is walking.
  std::vector<std::unique_ptr<Watcher>> retired_;
};

// The view a "--sysop-view=PATH" host option asks for, started; none without
// the option. A view that cannot start is reported on stderr and the run goes
// on without it (the caller is not turned away for the sysop's sake).
std::unique_ptr<SysopView> StartSysopView(Machine& machine, HostSession& session,
                                          const std::vector<std::string>& args);

}  // namespace varn::host
