#include "platform/host/lines/socket_line.h"

#include <sys/socket.h>
#include <sys/stat.h>

namespace varn::host {

SocketLine::SocketLine(Sys& sys, int fd) : CallerLine(sys, fd, fd) {
  struct stat st {};
  if (sys.Fstat(fd, &st) == 0) isSocket_ = S_ISSOCK(st.st_mode);
}

}  // namespace varn::host
