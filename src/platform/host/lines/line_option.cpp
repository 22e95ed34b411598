#include "platform/host/lines/line_option.h"

#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include "platform/host/lines/serial_line.h"
#include "platform/host/lines/socket_line.h"
#include "platform/host/lines/stdio_line.h"
#include "platform/host/lines/telnet.h"
#include "platform/host/session/host_session.h"

namespace varn::host {

namespace {

std::optional<int> ParseFd(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  return std::atoi(text.c_str());
}

Charset ParseCharset(const std::vector<std::string>& args) {
  const std::string value = FindHostOption(args, "charset").value_or("cp437");
  if (value == "cp437") return Charset::kCp437;
  if (value == "utf8" || value == "utf-8") return Charset::kUtf8;
  throw CallerLineError("--charset=" + value + ": not a charset (cp437, utf8)");
}

std::unique_ptr<CallerLine> OpenBackend(const std::vector<std::string>& args, Sys& sys) {
  const std::string value = FindHostOption(args, "line").value_or("stdio");
  if (value == "stdio" || value.empty()) return std::make_unique<StdioLine>(sys);
  const auto colon = value.find(':');
  const std::string kind = value.substr(0, colon);
  const std::string rest = colon == std::string::npos ? std::string() : value.substr(colon + 1);
  if (kind == "socket" || kind == "telnet") {
    const auto fd = ParseFd(rest);
    if (!fd)
      throw CallerLineError("--line=" + kind + ": needs a descriptor number, as in --line=" + kind + ":5");
    struct stat st {};
    if (sys.Fstat(*fd, &st) != 0)
      throw CallerLineError("--line=" + value + ": descriptor " + rest + " is not open");
    if (kind == "socket") return std::make_unique<SocketLine>(sys, *fd);
    return std::make_unique<TelnetLine>(sys, *fd);
  }
  if (kind == "serial") {
    if (rest.empty()) throw CallerLineError("--line=serial: needs a device, as in --line=serial:/dev/ttyS0");
    return SerialLine::Open(sys, rest);
  }
  throw CallerLineError("--line=" + value + ": not a line (stdio, socket:FD, telnet:FD, serial:DEVICE)");
}

}  // namespace

std::unique_ptr<CallerLine> OpenCallerLine(const std::vector<std::string>& args, Sys& sys) {
  const Charset charset = ParseCharset(args);
  std::unique_ptr<CallerLine> line = OpenBackend(args, sys);
  line->SetCharset(charset);
  return line;
}

}  // namespace varn::host
