// The floor of a picture: its bytes read in blocks, run through an ANSI
// emulator onto an 80x25 grid and passed on byte for byte with one write() a
// block. bench/picture_cost.py runs it under callgrind beside varn.
//     picture_floor FILE
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "floor_grid.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: picture_floor FILE\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  floor_bench::Grid grid;
  char block[4096];
  for (;;) {
    const ssize_t n = read(fd, block, sizeof block);
    if (n <= 0) break;
    grid.Feed(std::string_view(block, static_cast<std::size_t>(n)));
    if (write(1, block, static_cast<std::size_t>(n)) != n) return 1;
  }
  close(fd);
  return grid.At(0, 0) == 0 ? 1 : 0;
}
