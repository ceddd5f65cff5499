// The check of a save folder before it replaces save\work: each file the game writes into a
// save is read as its reader will read it, so a slot that would load half is refused whole.
#include <fcntl.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/packed_file_system.h"
#include "mission/editor_state.h"
#include "mission/game_data_file.h"
#include "mission/mission_files.h"
#include "mission/mission_loader.h"
#include "mission/object_files.h"
#include "mission/save_game.h"
#include "mission/scenario_script.h"
#include "platform/sys.h"
#include "render/chunk_file.h"
#include "world/grid.h"

namespace kvz {
namespace {

constexpr uint32_t kSmallFileLimit = 4096;
// A scenario position holds a few numbers and the scenario's strings.
constexpr uint32_t kScenarioPosLimit = 1 << 20;

// The economy's chunk files: "<prefix><player>" with their type (all of version 0x10000).
struct EconomyFile {
  const char* prefix;
  uint32_t type;
};
constexpr EconomyFile kEconomyFiles[] = {
    {"eaiitm", 64000}, {"eaibldpl", 63233}, {"eaipaths", 63488}, {"eaipthpl", 63488}};

bool StartsWithI(std::string_view name, std::string_view prefix) {
  return name.size() >= prefix.size() && platform::EqualsI(name.substr(0, prefix.size()), prefix);
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// "<isle>.pNN" or units_to_move: the object grammar.
bool IsObjectFile(std::string_view name) {
  if (platform::EqualsI(name, "units_to_move")) return true;
  const size_t n = name.size();
  return n > 4 && (name[n - 4] == '.') && (name[n - 3] == 'p' || name[n - 3] == 'P') && AllDigits(name.substr(n - 2));
}

// What an interrupted write leaves beside the file it was replacing: "<name>.tmp<pid>" and
// "<name>.copy~". They are no part of the save.
bool IsLeftOver(std::string_view name) {
  if (name.size() > 6 && name.substr(name.size() - 6) == ".copy~") return true;
  const size_t tmp = name.rfind(".tmp");
  return tmp != std::string_view::npos && AllDigits(name.substr(tmp + 4));
}

// A folder entry's name as a log line shows it: control characters become '?'.
std::string ShownName(std::string_view name) {
  std::string shown(name);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return shown;
}

std::string SmallFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  ReadWholeFile(path, bytes, kSmallFileLimit + 1);
  return std::string(bytes.begin(), bytes.end());
}

// Why the values of a parsed file lie beyond what a game reaches, or "".
using ValueCheck = std::string (*)(const DefReader& reader);

// "" when the file reads with the grammar (as one block when `oneBlock`) and its values pass
// `values`, else the reason.
std::string CheckDefinitionFile(const std::string& path, const DefGrammar& grammar, bool oneBlock,
                                ValueCheck values = nullptr) {
  DefReader reader;
  reader.SetGrammar(grammar);
  if (reader.Load(path) != 0) return std::string("syntax error: ") + reader.GetErrorText();
  if (reader.Validate() != 0) return std::string("lexical error: ") + reader.GetErrorText();
  if (oneBlock && reader.GetBlockCount() != 1) return std::to_string(reader.GetBlockCount()) + " blocks instead of one";
  return values != nullptr ? values(reader) : std::string();
}

std::string ObjectValues(const DefReader& reader) {
  std::string fault = ObjectFileFault(reader);
  for (int32_t b = 0; b < reader.GetBlockCount() && fault.empty(); ++b) {
    const DefBlock& block = *reader.GetBlock(b);
    if (block.KeywordIndex() != defkw::object::kBlockPlayer) fault = ObjectBlockFault(block);
  }
  return fault;
}

std::string GameDataValues(const DefReader& reader) {
  for (const DefNode* node : reader.GetBlock(0)->children) {
    if (!node->IsCommand()) continue;
    if (std::string fault = GameDataLineFault(*node); !fault.empty()) {
      return "line " + std::to_string(node->Line()) + ": " + fault;
    }
  }
  return {};
}

std::string CheckEconomyFile(std::string_view folder, const std::string& name, uint32_t type) {
  const std::string f(folder);
  ChunkFileReader reader(f.c_str(), name.c_str());
  if (!reader.is_open()) return "no chunk file";
  if (reader.type() != type || reader.version() != kChunkVersionGame) {
    char text[96];
    std::snprintf(text, sizeof text, "type %u version 0x%x instead of type %u version 0x%x", reader.type(),
                  reader.version(), type, kChunkVersionGame);
    return text;
  }
  return {};
}

// "" when a file of a save folder reads as its reader will read it, else the reason.
std::string CheckSaveFile(std::string_view folder, const std::string& name) {
  const std::string path = FolderFile(folder, name);
  // No file of a save is larger than the largest object file; the copy copies no more.
  const int64_t size = platform::FileSizeAt(path);
  if (size < 0) return "cannot be read";
  if (static_cast<uint64_t>(size) > MaxSaveFileBytes()) return "larger than any file of a save";
  // What an interrupted write leaves beside a file is copied along but read by nothing.
  if (IsLeftOver(name)) return {};
  if (platform::EqualsI(name, "generic_data")) {
    GenericData data;
    std::string reason;
    return ParseGenericData(SmallFile(path), data, &reason) ? std::string() : reason;
  }
  if (platform::EqualsI(name, "state.bin")) {
    StateFile state;
    return StateFile::Decode(SmallFile(path), state) ? std::string() : "not 32 bytes of camera values";
  }
  if (platform::EqualsI(name, "TaiSave")) {
    TaiSaveValues values;
    return ParseTaiSave(SmallFile(path), values) ? std::string() : "not four numbers";
  }
  if (platform::EqualsI(name, "name")) return size <= kSmallFileLimit ? std::string() : "longer than a slot's title";
  int cx = 0, cy = 0;
  if (Grid::parse_cluster_file_name(name, cx, cy)) {
    const std::string f(folder);
    return ChunkFileReader(f.c_str(), name.c_str(), kMaxClusterFileBytes).is_open() ? std::string()
                                                                                   : "no chunk file of a cluster's size";
  }
  for (const EconomyFile& file : kEconomyFiles) {
    if (StartsWithI(name, file.prefix) && AllDigits(std::string_view(name).substr(std::string_view(file.prefix).size()))) {
      return CheckEconomyFile(folder, name, file.type);
    }
  }
  if (IsObjectFile(name)) return CheckDefinitionFile(path, ObjectGrammar(), false, ObjectValues);
  if (platform::EqualsI(name, "game_data.def")) return CheckDefinitionFile(path, MissionResourceGrammar(), true, GameDataValues);
  if (platform::EqualsI(name, "scenario_pos")) return CheckDefinitionFile(path, ScriptStateGrammar(), true);
  if (platform::EqualsI(name, "user_paths")) return CheckDefinitionFile(path, UserPathGrammar(), false);
  for (const char* file : {"event_flags.def", "event_counts.def", "goals.def"}) {
    if (platform::EqualsI(name, file)) return CheckDefinitionFile(path, MissionResourceGrammar(), true);
  }
  // Every other file of a save is a spawn point's, named after its definition file.
  return CheckDefinitionFile(path, MissionResourceGrammar(), false);
}

}  // namespace

uint64_t MaxSaveFileBytes() { return ObjectGrammar().MaxFileBytes(); }

SaveFolderCheck ListSaveFolder(std::string_view folder, std::vector<std::string>& files) {
  SaveFolderCheck check;
  files.clear();
  auto refuse = [&check](std::string file, std::string reason) {
    check.ok = false;
    check.file = std::move(file);
    check.reason = std::move(reason);
    return check;
  };
  // The folder and its entries through descriptors, each entry looked at without following it:
  // a link's target is never touched, not even to learn what it is.
  std::string leaf;
  const platform::UniqueFd parent = platform::OpenGameParent(folder, leaf);
  if (!parent.Valid()) {
    const std::string link = platform::LinkInGamePath(folder);
    if (!link.empty()) return refuse(link, "the folder is a link (put a folder of the game's own there)");
    return refuse({}, "the folder cannot be read");
  }
  switch (platform::EntryKindIn(parent.Get(), leaf)) {
    case platform::EntryKind::kFolder:
      break;
    case platform::EntryKind::kLink:
      return refuse(std::string(folder), "the folder is a link (put a folder of the game's own there)");
    default:
      return refuse({}, "the folder cannot be read");
  }
  const platform::UniqueFd dir(platform::OpenHostNoLinks(platform::ResolvePath(folder), O_RDONLY | O_DIRECTORY));
  std::vector<std::string> names;
  if (!dir.Valid() || !platform::ListFolder(dir.Get(), names)) return refuse({}, "the folder cannot be read");
  uint64_t total = 0;
  for (const std::string& name : names) {
    // A name that a game path would read as several components (or a control character that a
    // log line would carry) is refused before anything opens it.
    if (!IsPlainFileName(name)) return refuse(ShownName(name), "a name that is no plain file name");
    uint64_t size = 0;
    switch (platform::EntryKindIn(dir.Get(), name, &size)) {
      case platform::EntryKind::kFile:
        break;
      case platform::EntryKind::kLink:
        return refuse(name, "a link, not a file (put the file itself there)");
      case platform::EntryKind::kFolder:
        return refuse(name, "a folder where a file belongs");
      case platform::EntryKind::kFifo:
        return refuse(name, "a FIFO, not a file");
      case platform::EntryKind::kDevice:
        return refuse(name, "a device, not a file");
      case platform::EntryKind::kSocket:
        return refuse(name, "a socket, not a file");
      case platform::EntryKind::kMissing:
        return refuse(name, "gone while the folder was read");
    }
    if (size > MaxSaveFileBytes()) return refuse(name, "larger than any file of a save");
    total += size;
    if (total > kMaxSaveSlotBytes) {
      return refuse(std::string(folder), "its files together are larger than any save the game writes (" +
                                             std::to_string(kMaxSaveSlotBytes >> 20) + " MB)");
    }
    files.push_back(name);
  }
  return check;
}

SaveFolderCheck CheckSaveFolder(std::string_view folder) {
  std::vector<std::string> files;
  SaveFolderCheck check = ListSaveFolder(folder, files);
  if (!check.ok) return check;
  bool genericData = false;
  for (const std::string& name : files) {
    genericData = genericData || platform::EqualsI(name, "generic_data");
    const std::string reason = CheckSaveFile(folder, name);
    if (!reason.empty()) {
      check.ok = false;
      check.file = name;
      check.reason = reason;
      return check;
    }
  }
  if (!genericData) {
    check.ok = false;
    check.file = "generic_data";
    check.reason = "missing";
  }
  return check;
}

SaveFolderCheck CheckSlotName(std::string_view slot) {
  SaveFolderCheck check;
  if (slot.empty() || SameFolder(slot, kWorkFolder)) {
    check.ok = false;
    check.file = std::string(slot);
    check.reason = slot.empty() ? "no slot" : "it is the running game's own folder";
  }
  return check;
}

SaveFolderCheck CheckSaveForLoad(std::string_view folder) {
  SaveFolderCheck check = CheckSaveFolder(folder);
  if (!check.ok) return check;
  // What the load will start: the running game is unloaded before the mission loads, so a slot
  // whose mission or scenario this game does not have is refused before anything is touched.
  GenericData data;
  ReadGenericData(folder, data);
  const std::string map = MapFolder(data.scenario, data.mission);
  if (FileSystem().Exists(FolderFile(map, "res")) == 0) {
    check.ok = false;
    check.file = "generic_data";
    check.reason = "the mission " + data.mission + " has no res file in " + map;
    return check;
  }
  const std::string position = FolderFile(folder, "scenario_pos");
  if (data.scenario.empty() || !platform::FileExists(position)) return check;
  std::vector<uint8_t> bytes;
  ReadWholeFile(position, bytes, kScenarioPosLimit + 1);
  std::string named;
  std::string reason = bytes.size() > kScenarioPosLimit
                           ? "longer than a scenario position"
                           : CheckScenarioPosText(std::string(bytes.begin(), bytes.end()), named);
  if (reason.empty() && !platform::EqualsI(named, data.scenario)) {
    reason = "names the scenario " + named + ", generic_data " + data.scenario;
  }
  if (!reason.empty()) {
    check.ok = false;
    check.file = "scenario_pos";
    check.reason = reason;
  }
  return check;
}

SaveFolderCheck CheckSlotForLoad(std::string_view slot) {
  SaveFolderCheck check = CheckSlotName(slot);
  return check.ok ? CheckSaveForLoad(slot) : check;
}

}  // namespace kvz
