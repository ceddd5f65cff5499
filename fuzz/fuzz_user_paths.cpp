// Fuzz target of the user_paths loader: any text is read as a mission or a saved game reads it,
// with four units of player 0 standing on a flat world of known bounds, so that groups resolve
// and paths are assigned. Every path kept has at least two points inside the world, every order
// travelling a path is in the path group list, and what is saved reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "entities/entity.h"
#include "entities/entity_class_table.h"
#include "entities/entity_pass.h"
#include "entities/unit_template.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "game/user_paths.h"
#include "net/game_server.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// A flat world from -4096 to 4096 on both axes.
class FlatGround final : public kvz::CameraGroundQuery {
 public:
  void GetWorldBounds(float& x0, float& x1, float& z0, float& z1) const override {
    x0 = z0 = -4096.0f;
    x1 = z1 = 4096.0f;
  }
  float GetSurfaceHeight(float, float) const override { return 40.0f; }
  float GetHeightWithObjects(float, float) const override { return 40.0f; }
};

void MakeWorld() {
  static FlatGround ground;
  kvz::GetFrameState().SetGround(&ground);
  kvz::GetGameState().AllocatePlayerTable();
  kvz::UnitTemplate* t = kvz::AddTemplate(kvz::kCategoryUnit, "tank", "data\\tank");
  t->className = "UnitNashorn";
  t->typeCode = kvz::GetTypeCodeByClassName("UnitNashorn");
  t->movementKind = 3;
  t->loadState = kvz::kTemplateLoaded;
  // Ids 0x1 .. 0x4 of player 0.
  for (int i = 0; i < 4; ++i) {
    kvz::EntityCreateInfo info;
    info.templateName = "tank";
    info.owner = 0;
    info.x = 100 * i;
    info.z = -50 * i;
    info.height = 40;
    Check(kvz::GetGameServer().CreateEntity(info) != nullptr);
  }
  // The world lives as long as the run; its units and templates go with it.
  std::atexit([] {
    kvz::ResetUserPaths();
    kvz::DeleteAllEntities();
    kvz::DeleteAllTemplates();
  });
}

bool Within(const kvz::UserPathPoint& p) { return p.x >= -4096.0f && p.x <= 4096.0f && p.z >= -4096.0f && p.z <= 4096.0f; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    MakeWorld();
    return true;
  }();
  (void)ready;
  kvz::UserPaths& paths = kvz::GetUserPaths();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (paths.LoadText(text) == 0) {
    for (const auto& path : paths.paths) {
      Check(path->points.size() >= 2);
      for (const kvz::UserPathPoint& p : path->points) Check(Within(p));
      for (const auto* list : {&path->forwardGroups, &path->reverseGroups}) {
        for (const auto& order : *list) Check(paths.groups.IndexOf(order.get()) >= 0);
      }
    }
    const std::string saved = paths.SaveText();
    Check(paths.LoadText(saved) == 0);
    Check(paths.SaveText() == saved);
  }
  kvz::ResetUserPaths();
  return 0;
}
