// The world of the drawing and mission-frame benchmarks: a generated square archipelago of
// `side` x `side` clusters from (20, 20) (rolling hills with lakes and overlays, every cell
// painted from the demo tile set), loaded by the real world grid at view 4000, with vehicles of
// players 1 and 2 spread over it, and a renderer on the recording back end with its call log off
// (our own CPU time, not the GPU's), or with `opengl` on the OpenGL back end offscreen (ours and
// the GL driver's); with `models` the vehicles wear the smoking tank's model. The folder is the
// working folder while the scene exists.
#pragma once

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "datakit/cluster_writer.h"
#include "datakit/combat_models.h"
#include "datakit/datakit.h"
#include "datakit/world_data.h"
#include "entities/entity.h"
#include "entities/entity_pass.h"
#include "entities/entity_state.h"
#include "entities/unit_projection.h"
#include "entities/unit_template.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "net/game_server.h"
#include "platform/gfx/backend.h"
#include "platform/sys.h"
#include "render/const_anim.h"
#include "render/math_tables.h"
#include "render/renderer.h"
#include "world/grid.h"

namespace kvz::bench {

constexpr int kWorldFirstCluster = 20;
constexpr float kWorldOrigin = kWorldFirstCluster * 512 - 65536.0f;

class WorldScene {
 public:
  // `name` keeps the folders of two benchmarks apart.
  WorldScene(const std::string& name, int side, int vehicles, bool models = false, bool opengl = false)
      : side_(side), vehicles_(vehicles), models_(models), opengl_(opengl) {
    folder_ = std::filesystem::temp_directory_path() / ("kvz_" + name + "_bench_" + std::to_string(::getpid()));
  }
  bool Start() {
    if (opengl_) {
      std::string error;
      backend_ = platform::gfx::CreateOpenGLBackend(platform::gfx::OpenGLOptions{nullptr, true}, &error);
      if (!backend_) return false;
      backend_->SetRetraceWait(false);  // frames as fast as they are drawn
    } else {
      auto backend = platform::gfx::CreateRecordingBackend();
      backend->SetRecording(false);
      backend_ = backend;
    }
    crResetContext();
    platform::gfx::SetCurrentBackend(backend_);
    previous_ = platform::WorkingDirectory();
    std::filesystem::create_directories(folder_);
    platform::SetWorkingDirectory(folder_.string());
    if (crInit(nullptr, 1) != 0 || crGetDriverList().empty()) return false;
    const CrDriverInfo& driver = crGetDriverList().front();
    if (crSelectDevice(&driver, &driver.devices.front()) != 0 || crCreateDevice(640, 480, 32, 24, 8, 0, 1) != 0) {
      return false;
    }
    Cr().crTextureDepth = 32;
    Cr().frameOk = true;
    crInitFogTable(2.0f);
    if (!datakit::WriteGameFiles(folder_.string(), datakit::DemoTileSet()) ||
        !datakit::WriteGameFiles(folder_.string(), datakit::DemoWorldTextures()) || !WriteMap()) {
      return false;
    }
    GameStateStruct& game = GetGameState();
    if (game.Player(0) == nullptr) game.AllocatePlayerTable();
    game.Player(0)->isleFolder = "maps\\world";
    game.localPlayer = 0;
    game.Player(0)->teamMask = 1;
    grid_ = std::make_unique<Grid>("", "", "default");
    grid_->set_view_distance(4000);
    return AddVehicles();
  }
  ~WorldScene() {
    // The mission's order: the grid goes first, the entities outlive it.
    grid_.reset();
    DeleteAllEntities();
    DeleteTemplates(kCategoryUnit);
    if (models_) ConstAnim::release(ConstAnim::kMission);
    crResetContext();
    platform::gfx::ResetCurrentBackend();
    if (!previous_.empty()) platform::SetWorkingDirectory(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  WorldScene(const WorldScene&) = delete;
  WorldScene& operator=(const WorldScene&) = delete;

  Grid& grid() { return *grid_; }
  // The middle of the map, in world units.
  float Centre() const { return kWorldOrigin + static_cast<float>(side_) * 256.0f; }

 private:
  bool WriteMap() {
    for (int cx = kWorldFirstCluster; cx < kWorldFirstCluster + side_; ++cx) {
      for (int cy = kWorldFirstCluster; cy < kWorldFirstCluster + side_; ++cy) {
        datakit::ClusterBuilder b;
        b.Heights([cx, cy](int x, int y) {
          return 60 + static_cast<int>(40.0 * std::sin((cx * 64 + x) * 0.05) * std::cos((cy * 64 + y) * 0.04));
        });
        b.TileNames({"grass", "rock", "sand", "road", "mud"}).OverlayNames({"crack", "flowers"});
        for (int x = 0; x < 32; ++x) {
          for (int y = 0; y < 32; ++y) b.Cell(x, y, datakit::CellWord((x + y) % 5, x % 4, false, (x ^ y) & 1));
        }
        for (int t = 0; t < 8; ++t) b.Overlay(datakit::OverlayEntry(t, t, t % 4, (t + 1) % 4, t % 2));
        b.Water(3, 3, 70, 2).Water(4, 6, 65, 3);
        const std::string path = "maps\\world\\" + datakit::ClusterFileName(cx, cy);
        if (!datakit::WriteGameFile(folder_.string(), path, b.Build())) return false;
      }
    }
    return true;
  }
  // Every third vehicle unseen by the local player.
  bool AddVehicles() {
    UnitTemplate* t = AddTemplate(kCategoryUnit, "bench_tank", "data\\bench\\tank");
    t->className = "UnitNashorn";
    t->loadState = kTemplateLoaded;
    t->footprint = std::make_unique<UnitProjection>();
    t->footprint->extent = 12;
    t->footprint->height = 4;
    if (models_) {
      const datakit::SampleModel model = datakit::SmokingTankModel("data\\bench\\tank");
      if (!datakit::WriteGameFiles(folder_.string(), model.files)) return false;
      ConstAnim* anim = ConstAnim::get_mission(model.folder.c_str(), model.aniName.c_str());
      if (anim == nullptr) return false;
      t->stateAnimations.push_back(anim);
    }
    const int span = side_ * 512 - 128;
    uint32_t seed = 777;
    for (int i = 0; i < vehicles_; ++i) {
      seed = seed * 1103515245u + 12345u;
      EntityCreateInfo info;
      info.templateName = "bench_tank";
      info.owner = 1 + i % 2;
      info.x = static_cast<int>(kWorldOrigin) + 64 + static_cast<int>(seed % static_cast<uint32_t>(span));
      seed = seed * 1103515245u + 12345u;
      info.z = static_cast<int>(kWorldOrigin) + 64 + static_cast<int>(seed % static_cast<uint32_t>(span));
      info.height = 80;
      Entity* e = GetGameServer().CreateEntity(info);
      if (e == nullptr) return false;
      e->state->seenMask = (i % 3 == 0) ? 0u : 1u;
    }
    return true;
  }

  int side_;
  int vehicles_;
  bool models_;
  bool opengl_;
  std::shared_ptr<platform::gfx::Backend> backend_;
  std::filesystem::path folder_;
  std::string previous_;
  std::unique_ptr<Grid> grid_;
};

}  // namespace kvz::bench
