// kvz-save info SLOT | kvz-save check SLOT, run in a game folder.
//   info: what a save folder holds: its generic_data, its camera, every file with its size
//         (sorted without regard to case), the number of objects of each object file, and the
//         content of every tubes-net file in file order: "eaipaths P node I X Y",
//         "eaipaths P path I FROM TO X,Y X,Y ..." (likewise eaipthpl), "eaibldpl P CLASS FACING
//         X Z", of every items-net file "eaiitm P KIND NAME" for each entry in file order, or
//         "FILE refused: REASON".
//   check: "ok" (exit 0) or "refused FILE: REASON" (exit 1), by the check LoadGame makes before
//          it lets a slot replace save\work (with the game folder's scenarios and missions: the
//          slot's mission must have its res file, its scenario_pos must name its scenario).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/packed_file_system.h"
#include "economy/items_net.h"
#include "entities/object_creation.h"
#include "entities/template_loading.h"
#include "economy/tubes_net.h"
#include "mission/editor_state.h"
#include "mission/mission_files.h"
#include "mission/save_game.h"
#include "mission/object_files.h"
#include "mission/scenario_script.h"
#include "platform/sys.h"
#include "render/chunk_file.h"

namespace {

using namespace kvz;

constexpr uint32_t kSmallFileLimit = 4096;

int Usage() {
  std::fprintf(stderr, "usage: kvz-save info SLOT | kvz-save check SLOT\n");
  return 2;
}

std::string SmallFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  ReadWholeFile(path, bytes, kSmallFileLimit + 1);
  return std::string(bytes.begin(), bytes.end());
}

// "<isle>.pNN" and units_to_move hold objects.
bool IsObjectFileName(const std::string& name) {
  if (platform::EqualsI(name, "units_to_move")) return true;
  const size_t n = name.size();
  return n > 4 && name[n - 4] == '.' && (name[n - 3] == 'p' || name[n - 3] == 'P') &&
         name[n - 2] >= '0' && name[n - 2] <= '9' && name[n - 1] >= '0' && name[n - 1] <= '9';
}

// The object and object2 blocks of an object file; -1 when it does not read.
int CountObjects(const std::string& path) {
  DefReader reader;
  reader.SetObjectGrammar();
  if (reader.Load(path) != 0 || reader.Validate() != 0) return -1;
  int count = 0;
  for (int32_t b = 0; b < reader.GetBlockCount(); ++b) {
    const int32_t kind = reader.GetBlock(b)->KeywordIndex();
    if (kind == defkw::object::kBlockObject || kind == defkw::object::kBlockObject2) ++count;
  }
  return count;
}

struct FileInfo {
  std::string name;
  uint64_t size;
};

bool ListFiles(const std::string& slot, std::vector<FileInfo>& out) {
  platform::DiskFind find;
  platform::FindEntry entry;
  if (!find.Start(FolderFile(slot, "*"), entry)) return false;
  do {
    if (!entry.isDirectory) out.push_back({entry.name, entry.size});
  } while (find.Next(entry));
  auto lower = [](const std::string& name) {
    std::string out(name);
    for (char& c : out) c = platform::ToLowerAscii(c);
    return out;
  };
  std::sort(out.begin(), out.end(), [&](const FileInfo& a, const FileInfo& b) {
    const std::string la = lower(a.name), lb = lower(b.name);
    return la != lb ? la < lb : a.name < b.name;
  });
  return true;
}

// A tubes-net or items-net file of the slot ("eaipaths", "eaipthpl", "eaibldpl" or "eaiitm" and
// a player number).
void PrintTubesFile(const std::string& slot, const std::string& name) {
  std::string kind;
  for (const char* k : {"eaipaths", "eaipthpl", "eaibldpl", "eaiitm"}) {
    if (name.rfind(k, 0) == 0) kind = k;
  }
  if (kind.empty() || name.size() == kind.size()) return;
  const std::string player = name.substr(kind.size());
  if (player.find_first_not_of("0123456789") != std::string::npos) return;
  ChunkFileReader reader(slot.c_str(), name.c_str());
  std::string reason;
  if (kind == "eaiitm") {
    std::vector<ItemsFileEntry> entries;
    if (!ReadItemsFile(reader, entries, &reason)) {
      std::printf("%s refused: %s\n", name.c_str(), reason.c_str());
      return;
    }
    for (const ItemsFileEntry& e : entries) std::printf("eaiitm %s %d %s\n", player.c_str(), e.kind, e.name.c_str());
    return;
  }
  if (kind == "eaibldpl") {
    std::vector<PlannedBuilding> plans;
    if (!ReadPlannedBuildingsFile(reader, plans, &reason)) {
      std::printf("%s refused: %s\n", name.c_str(), reason.c_str());
      return;
    }
    for (const PlannedBuilding& p : plans) {
      std::printf("eaibldpl %s %s %d %d %d\n", player.c_str(), p.className.c_str(), p.facing, p.x, p.z);
    }
    return;
  }
  TubePathsFile file;
  if (!ReadTubePathsFile(reader, file, &reason)) {
    std::printf("%s refused: %s\n", name.c_str(), reason.c_str());
    return;
  }
  for (size_t i = 0; i < file.nodes.size(); ++i) {
    std::printf("%s %s node %zu %d %d\n", kind.c_str(), player.c_str(), i, file.nodes[i].first, file.nodes[i].second);
  }
  for (size_t i = 0; i < file.paths.size(); ++i) {
    const TubePathsFile::Path& p = file.paths[i];
    std::string line = kind + " " + player + " path " + std::to_string(i) + " " + std::to_string(p.from) + " " +
                       std::to_string(p.to);
    for (const auto& [x, y] : p.points) line += " " + std::to_string(x) + "," + std::to_string(y);
    std::printf("%s\n", line.c_str());
  }
}

int Info(const std::string& slot) {
  std::vector<FileInfo> files;
  if (!ListFiles(slot, files)) {
    std::fprintf(stderr, "%s: the folder cannot be read\n", slot.c_str());
    return 1;
  }
  GenericData generic;
  if (ParseGenericData(SmallFile(FolderFile(slot, "generic_data")), generic)) {
    std::printf("generic \"%s\" \"%s\" %.3f\n", generic.scenario.c_str(), generic.mission.c_str(), generic.pool);
  }
  StateFile state;
  if (StateFile::Decode(SmallFile(FolderFile(slot, "state.bin")), state)) {
    std::printf("state %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n", state.cameraX, state.cameraY, state.cameraZ, state.pitch,
                state.yaw, state.halfDay, state.cameraHeight);
  } else {
    std::printf("state none\n");
  }
  for (const FileInfo& f : files) std::printf("file %s %llu\n", f.name.c_str(), static_cast<unsigned long long>(f.size));
  for (const FileInfo& f : files) {
    if (!IsObjectFileName(f.name)) continue;
    const int count = CountObjects(FolderFile(slot, f.name));
    if (count >= 0) std::printf("objects %s %d\n", f.name.c_str(), count);
  }
  for (const FileInfo& f : files) PrintTubesFile(slot, f.name);
  return 0;
}

int Check(const std::string& slot) {
  const SaveFolderCheck check = CheckSlotForLoad(slot);
  if (check.ok) {
    std::printf("ok\n");
    return 0;
  }
  std::printf("refused %s: %s\n", check.file.c_str(), check.reason.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Usage();
  const std::string command = argv[1];
  const std::string slot = argv[2];
  if (platform::FileExists("data\\system.fs")) FileSystem().Mount("data\\system.fs", 0);
  // The check asks, as a load does, whether the slot's scenario is one of the game's.
  // The mission code reads the scenarios' command trees.
  InstallObjectCreation(&ProgramObjectCreation());
  LoadScenarioList("data\\scenarios");
  if (command == "info") return Info(slot);
  if (command == "check") return Check(slot);
  return Usage();
}
