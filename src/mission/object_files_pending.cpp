// PENDING: a temporary LoadAllObjects on the existing object-block loader, until the object
// files with their placement modes, refill rules, fresh marks and player blocks land. The lead
// removes this file at the merge.
#include <string>
#include <utility>
#include <vector>

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/object_block.h"
#include "game/game_state.h"
#include "mission/mission_files.h"
#include "mission/mission_services.h"
#include "mission/object_files.h"
#include "render/render_services.h"

namespace kvz {
namespace {

// Reads one object file and turns its blocks into entities. It returns -1 when the file is missing
// and 0 otherwise, so a syntax or lexical error shows only in the log and loads none of that
// file's blocks.
int LoadObjectFile(const std::string& path, int player, bool refill, bool fresh, float share) {
  if (FileSystem().Exists(path) == 0) return -1;
  LogGeneral("LoadObjects: %s\n", path.c_str());
  DefReader reader;
  reader.SetObjectGrammar();
  if (reader.Load(path) != 0) {
    LogGeneral("Parser exited with syntax error: %s\n", reader.GetErrorText());
  } else if (reader.Validate() != 0) {
    LogGeneral("Parser exited with lexical error: %s\n", reader.GetErrorText());
  } else {
    const int32_t count = reader.GetBlockCount();
    for (int32_t b = 0; b < count; ++b) {
      // The file's share is spread evenly over its blocks: a share of 2.0 with 4 blocks adds 0.5
      // for each. Player blocks count too, because this comes before the skip below.
      if (share > 0.0f) Renderer().AddLoadingProgress(share / static_cast<float>(count), nullptr);
      const DefBlock& block = *reader.GetBlock(b);
      if (block.KeywordIndex() == defkw::object::kBlockPlayer) continue;
      Entity* entity = LoadObjectBlock(block, player, refill);
      // A block may yield no entity, so the pointer is tested before the flag is set.
      if (entity != nullptr && fresh) entity->state->flags |= kStateFreshUnit;
    }
  }
  LogGeneral("LoadObjects: Done\n\n");
  return 0;
}

}  // namespace

int LoadAllObjects(const char* stateFolder, int, float progressShare) {
  GameStateStruct& game = GetGameState();
  const std::string state = stateFolder != nullptr ? stateFolder : "";
  std::vector<std::pair<std::string, int>> files;
  for (int k = 0; k < kPlayerCount; ++k) {
    const PlayerRecord* isle = game.Player(k);
    if (isle == nullptr || isle->isleFolder.empty()) continue;
    for (int l = 0; l < kPlayerCount; ++l) {
      const std::string saved = FolderFile(kWorkFolder, ObjectFileName(IsleName(isle->isleFolder), l));
      // A saved object file in the work folder wins over the isle's own "player" file, so saved
      // objects replace the placed ones instead of adding to them.
      files.emplace_back(FileSystem().Exists(saved) != 0 ? saved : FolderFile(isle->isleFolder, "player" + std::to_string(l)), l);
    }
  }
  for (int k = 0; k < kPlayerCount; ++k) files.emplace_back(FolderFile(kWorkFolder, ObjectFileName("no_isle", k)), k);
  // Marks where the shared files end; entries from this index on come from the state folder and
  // are loaded as fresh.
  const size_t common = files.size();
  if (FreshStartFlag() != 0) {
    for (int l = 0; l < kPlayerCount; ++l) files.emplace_back(FolderFile(state, "player" + std::to_string(l)), l);
  }
  int existing = 0;
  // The list holds candidates, many of which may not exist. Counting the existing ones first lets
  // them split the whole progress: 10.0 over 4 files gives 2.5 each.
  for (const auto& file : files) existing += FileSystem().Exists(file.first) != 0 ? 1 : 0;
  const float share = existing > 0 ? progressShare / static_cast<float>(existing) : 0.0f;
  for (size_t i = 0; i < files.size(); ++i) {
    const bool own = i >= common;
    // Refill is asked for only with the state folder's file of player 0, while the fresh mark goes
    // to the state folder's files of all players.
    LoadObjectFile(files[i].first, files[i].second, own && files[i].second == 0, own, share);
  }
  return 0;
}

}  // namespace kvz
