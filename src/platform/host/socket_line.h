// The caller on an inherited socket descriptor (a BBS's "socket handle"):
// plain bytes both ways, written with MSG_NOSIGNAL so a closed peer is a lost
// carrier and never a signal. A descriptor that turns out to be a pipe or a
// terminal (a tool that hands over pipes) is written with write() instead.
#pragma once

#include "platform/host/caller_line.h"

namespace varn::host {

class SocketLine : public CallerLine {
 public:
  SocketLine(Sys& sys, int fd);
  bool isSocket() const { return isSocket_; }

 protected:
  ssize_t WriteSome(const char* data, std::size_t count) override;

 private:
  bool isSocket_ = true;
};

}  // namespace varn::host
