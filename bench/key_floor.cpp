// The floor of a key's answer: for each of N keys, the answer screen (the
// files given, in turn) built from its pieces (its texts and its escape
// sequences, as a program would hold them) into one string, run through an ANSI
// emulator onto an 80x25 grid, and written with one write(). bench/key_cost.py
// runs it under callgrind beside varn.
//     key_floor N SCREEN...
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "floor_grid.h"

namespace {

// A screen's bytes cut where escape sequences begin and end.
std::vector<std::string> Pieces(const std::string& bytes) {
  std::vector<std::string> pieces;
  std::string piece;
  bool inEscape = false;
  for (char c : bytes) {
    if (c == 0x1B && !piece.empty()) pieces.push_back(std::move(piece)), piece.clear();
    piece.push_back(c);
    if (c == 0x1B)
      inEscape = true;
    else if (inEscape && c != '[' && c != ';' && (c < '0' || c > '9')) {
      inEscape = false;
      pieces.push_back(std::move(piece)), piece.clear();
    }
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: key_floor N SCREEN...\n");
    return 2;
  }
  const int keys = std::atoi(argv[1]);
  std::vector<std::vector<std::string>> screens;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    screens.push_back(Pieces(std::string(std::istreambuf_iterator<char>(in), {})));
  }
  floor_bench::Grid grid;
  for (int k = 0; k < keys; ++k) {
    std::string answer;
    for (const std::string& piece : screens[static_cast<std::size_t>(k) % screens.size()]) answer += piece;
    grid.Feed(answer);
    if (write(1, answer.data(), answer.size()) < 0) return 1;
  }
  return grid.At(0, 0) == 0 ? 1 : 0;
}
