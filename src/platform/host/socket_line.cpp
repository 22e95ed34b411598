#include "platform/host/socket_line.h"

#include <sys/socket.h>

namespace varn::host {

ssize_t SocketLine::WriteSome(const char* data, std::size_t count) {
  return sys().Send(outFd(), data, count, MSG_NOSIGNAL);
}

}  // namespace varn::host
