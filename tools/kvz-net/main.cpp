// kvz-net: the network tool. `kvz-net decode datagram FILE` prints the fields of one datagram
// (header, payload, and for data its SafeID and game message); `kvz-net decode game FILE` those
// of one game message. One field a line, "NAME VALUE"; what a codec refuses prints
// "refused: REASON" and exits with status 1.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "net/datagram_text.h"
#include "net/game_messages_text.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: kvz-net decode datagram|game FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::strcmp(argv[1], "decode") != 0) return Usage();
  const std::string what = argv[2];
  if (what != "datagram" && what != "game") return Usage();
  std::ifstream in(argv[3], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "kvz-net: cannot read %s\n", argv[3]);
    return 2;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  kvz::RegisterGameMessageDescribers();
  kvz::FieldPrinter out;
  std::string reason;
  const bool ok = what == "datagram" ? kvz::DescribeDatagram(bytes.data(), bytes.size(), out, reason)
                                     : kvz::DescribeGameMessage(bytes.data(), bytes.size(), out, reason);
  if (!ok) {
    std::printf("refused: %s\n", reason.c_str());
    return 1;
  }
  std::fputs(out.Out().c_str(), stdout);
  return 0;
}
