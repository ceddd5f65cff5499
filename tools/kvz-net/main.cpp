// kvz-net: the network tool. `kvz-net decode datagram FILE` prints the fields of one datagram
// (header, payload, and for data its SafeID and game message); `kvz-net decode game FILE` those
// of one game message. One field a line, "NAME VALUE"; what a codec refuses prints
// "refused: REASON" and exits with status 1.
// `kvz-net mapdesc FILE...` prints each map description as
// `name "N" mapset "S" modes M islands C` and one `island K "NAME"` line per island, or
// "refused: REASON" (status 1 when any file was refused); `kvz-net maps GAMEDIR` the sorted
// list of map names the create page shows for that game folder, one a line.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/packed_file_system.h"
#include "net/datagram_text.h"
#include "net/game_messages_text.h"
#include "net/map_description.h"
#include "platform/sys.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: kvz-net decode datagram|game FILE | mapdesc FILE... | maps GAMEDIR\n");
  return 2;
}

bool ReadFileBytes(const char* path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "kvz-net: cannot read %s\n", path);
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

int Decode(const std::string& what, const char* path) {
  if (what != "datagram" && what != "game") return Usage();
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes)) return 2;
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

int MapDesc(int count, char** paths) {
  int status = 0;
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(paths[i], bytes)) return 2;
    kvz::MapDescription description;
    std::string reason;
    if (kvz::ParseMapDescription(bytes.data(), bytes.size(), description, &reason) < 0) {
      std::printf("refused: %s\n", reason.c_str());
      status = 1;
      continue;
    }
    std::printf("name \"%s\" mapset \"%s\" modes %d islands %d\n", description.name.c_str(),
                description.mapSet.c_str(), static_cast<int>(description.modeFlags), description.islandCount);
    for (size_t k = 0; k < description.islandNames.size(); ++k)
      std::printf("island %d \"%s\"\n", static_cast<int>(k), description.islandNames[k].c_str());
  }
  return status;
}

int Maps(const char* gameDir) {
  if (!kvz::platform::SetWorkingDirectory(gameDir)) {
    std::fprintf(stderr, "kvz-net: cannot enter %s\n", gameDir);
    return 2;
  }
  if (kvz::platform::FileExists("data\\system.fs") && kvz::FileSystem().Mount("data\\system.fs", 0) != 1) {
    std::fprintf(stderr, "kvz-net: cannot mount data\\system.fs of %s\n", gameDir);
    return 2;
  }
  for (const std::string& name : kvz::MapDescriptionNames()) std::printf("%s\n", name.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "decode" && argc == 4) return Decode(argv[2], argv[3]);
  if (command == "mapdesc" && argc >= 3) return MapDesc(argc - 2, argv + 2);
  if (command == "maps" && argc == 3) return Maps(argv[2]);
  return Usage();
}
