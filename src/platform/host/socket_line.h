// The caller on an inherited socket descriptor (a BBS's "socket handle"):
// plain bytes both ways, written with MSG_NOSIGNAL so a closed peer is a lost
// carrier and never a signal.
#pragma once

#include "platform/host/caller_line.h"

namespace varn::host {

class SocketLine : public CallerLine {
 public:
  SocketLine(Sys& sys, int fd) : CallerLine(sys, fd, fd) {}

 protected:
  ssize_t WriteSome(const char* data, std::size_t count) override;
};

}  // namespace varn::host
