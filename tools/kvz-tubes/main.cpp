// kvz-tubes route X0,Y0,X1,Y1 [X0,Y0,X1,Y1 ...]: routes the segments (cells), one after another,
// into an empty tubes net without buildings as a drawn tube is routed, then prints the net's
// graph in list order (newest first): "node X,Y" for every node, then "run X,Y X,Y ..." for every
// path with its points from its from node's cell to its to node's cell. kvz-tubes find: find.cpp.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "economy/tubes_net.h"
#include "find.h"

namespace {

using namespace kvz;

int Usage() {
  std::fprintf(stderr,
               "usage: kvz-tubes route X0,Y0,X1,Y1 [X0,Y0,X1,Y1 ...]\n"
               "       kvz-tubes find GAMEDIR FOLDER... --from CX,CZ --to CX,CZ [--rect X0,X1,Z0,Z1]... [--cap N]\n");
  return 2;
}

// Four comma-separated cells 0..8191.
bool ParseSegment(const char* text, int32_t out[4]) {
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(p, &end, 10);
    if (end == p || errno != 0 || v < 0 || v > 8191) return false;
    out[i] = static_cast<int32_t>(v);
    if (i < 3) {
      if (*end != ',') return false;
      p = end + 1;
    } else if (*end != '\0') {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "find") return kvz::tubes::RunFind(argc, argv);
  if (argc < 3 || std::string(argv[1]) != "route") return Usage();
  TubesNet net(0);
  for (int i = 2; i < argc; ++i) {
    int32_t s[4];
    if (!ParseSegment(argv[i], s)) {
      std::fprintf(stderr, "kvz-tubes: bad segment \"%s\" (X0,Y0,X1,Y1, cells 0..8191)\n", argv[i]);
      return 2;
    }
    net.RouteSegment(s[0], s[1], s[2], s[3], nullptr, nullptr);
  }
  for (const TubeGraph* g = net.built; g != nullptr; g = g->next) {
    for (const TubeNode* n = g->nodes; n != nullptr; n = n->next) std::printf("node %d,%d\n", n->x, n->y);
    for (const TubePath* p = g->paths; p != nullptr; p = p->next) {
      std::string line = "run";
      for (const TubePoint& pt : p->points) line += " " + std::to_string(pt.x) + "," + std::to_string(pt.y);
      std::printf("%s\n", line.c_str());
    }
  }
  return 0;
}
