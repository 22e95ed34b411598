// The caller on an inherited socket descriptor (a BBS's "socket handle"):
// plain bytes both ways, sent with MSG_NOSIGNAL so a closed peer is a lost
// carrier and never a signal (CallerLine does that for every socket). A
// descriptor that turns out to be a pipe or a terminal (a tool that hands over
// pipes) is written with write() instead.
#pragma once

#include "platform/host/lines/caller_line.h"

namespace varn::host {

class SocketLine : public CallerLine {
 public:
  SocketLine(Sys& sys, int fd);
  bool isSocket() const { return isSocket_; }

 private:
  bool isSocket_ = true;
};

}  // namespace varn::host
