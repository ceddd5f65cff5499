// kvz-tree: draws one tree of a BaseTree template of the game folder it runs in, headless, and
// prints the batch as it reached the device: "v X Y Z U V DIFFUSE SPECULAR" per vertex in buffer
// order and "t A B C" per triangle in emission order (indices relative to the batch).
//   kvz-tree [--id ID] [--facing F] [--view X,Z] [--wind S] [--time T] [--daylight V] [--fog F]
//            [--snow] NAME
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "entities/entity_class_table.h"
#include "entities/static_objects.h"
#include "entities/template_loading.h"
#include "entities/unit_template.h"
#include "game/frame_state.h"
#include "game/game_state.h"
#include "platform/gfx/backend.h"
#include "platform/sys.h"
#include "render/env_light.h"
#include "render/renderer.h"
#include "render/world_services.h"

namespace {

namespace gfx = kvz::platform::gfx;

int Usage() {
  std::fprintf(stderr,
               "usage: kvz-tree [--id ID] [--facing F] [--view X,Z] [--wind S] [--time T] [--daylight V] [--fog F]\n"
               "                [--snow] NAME\n");
  return 2;
}

struct Options {
  uint32_t id = 0xA0000001u;  // the neutral player's first entity: trees are his
  int32_t facing = 0;
  float viewX = 1.0f;
  float viewZ = 0.0f;
  float wind = 0.0f;
  float time = 0.0f;
  float daylight = 1.0f;
  uint32_t fog = 0xFFu << 3;  // the record's fade in bits 3-10: 255, no fog
  bool snow = false;
  std::string name;
};

bool ParseUnsigned(const char* text, uint32_t& out) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 0);
  if (end == text || *end != '\0' || errno != 0 || v > 0xFFFFFFFFull || text[0] == '-') return false;
  out = static_cast<uint32_t>(v);
  return true;
}

bool ParseFloat(const char* text, float& out) {
  const char* end = nullptr;
  out = static_cast<float>(kvz::platform::StrToDoubleC(text, &end));
  return end != text && *end == '\0';
}

bool ParsePair(const char* text, float& x, float& z) {
  const char* end = nullptr;
  x = static_cast<float>(kvz::platform::StrToDoubleC(text, &end));
  if (end == text || *end != ',') return false;
  const char* second = end + 1;
  z = static_cast<float>(kvz::platform::StrToDoubleC(second, &end));
  return end != second && *end == '\0';
}

bool ParseArguments(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--snow") {
      o.snow = true;
    } else if (a == "--id") {
      if (!(v = value()) || !ParseUnsigned(v, o.id)) return false;
    } else if (a == "--facing") {
      uint32_t f = 0;
      if (!(v = value()) || !ParseUnsigned(v, f) || f > 7) return false;
      o.facing = static_cast<int32_t>(f);
    } else if (a == "--view") {
      if (!(v = value()) || !ParsePair(v, o.viewX, o.viewZ)) return false;
    } else if (a == "--wind") {
      if (!(v = value()) || !ParseFloat(v, o.wind)) return false;
    } else if (a == "--time") {
      if (!(v = value()) || !ParseFloat(v, o.time) || o.time < 0.0f) return false;
    } else if (a == "--daylight") {
      if (!(v = value()) || !ParseFloat(v, o.daylight)) return false;
    } else if (a == "--fog") {
      if (!(v = value()) || !ParseUnsigned(v, o.fog)) return false;
    } else if (!a.empty() && a[0] == '-') {
      return false;
    } else if (o.name.empty()) {
      o.name = std::string(a);
    } else {
      return false;
    }
  }
  return !o.name.empty();
}

// The renderer on the recording back end: the tree's batch is read back from its call log.
std::shared_ptr<gfx::Backend> StartHeadlessRenderer() {
  auto backend = gfx::CreateRecordingBackend();
  gfx::SetCurrentBackend(backend);
  if (kvz::crInit(nullptr, 1) != 0 || kvz::crGetDriverList().empty()) return nullptr;
  const kvz::CrDriverInfo& driver = kvz::crGetDriverList().front();
  if (driver.devices.empty() || kvz::crSelectDevice(&driver, &driver.devices.front()) != 0) return nullptr;
  if (kvz::crCreateDevice(640, 480, 32, 24, 8, 0, 1) != 0) return nullptr;
  kvz::Cr().crTextureDepth = 32;
  return backend;
}

// The little of a world grid a tree asks for: its ring of position, colour, specular and one
// texture set, and whether snow shows.
class TreeStand final : public kvz::GridServices {
 public:
  explicit TreeStand(bool snow) : snow_(snow) {
    ring_ = kvz::crCreateBufferRing(1, gfx::kFvfXyz | gfx::kFvfDiffuse | gfx::kFvfSpecular | gfx::kFvfTex1, 2000,
                                    gfx::kPtTriangleList, 12000);
  }
  ~TreeStand() override {
    if (ring_ >= 0) kvz::crDestroyBufferRing(ring_);
  }
  bool get_snow_flag() override { return snow_; }
  int get_billboard_ring() override { return ring_; }
  // No material pass, the nearest view, no other rings and no lights.
  int32_t get_material_mode() override { return kvz::kMaterialOff; }
  float get_detail_distance() override { return 0.0f; }
  uint32_t get_view_distance() override { return kvz::kMinViewDistance; }
  int get_single_texture_ring() override { return -1; }
  int get_two_texture_ring() override { return -1; }
  const kvz::PointLight* const* get_tile_point_lights(int, int, int& count) override {
    count = 0;
    return nullptr;
  }
  void add_point_light(kvz::PointLight&) override {}
  void remove_point_light(kvz::PointLight&) override {}
  void move_point_light(kvz::PointLight&) override {}
  bool ok() const { return ring_ >= 0; }

 private:
  bool snow_;
  int ring_ = -1;
};

template <typename T>
T Field(const std::vector<uint8_t>& data, size_t at) {
  T v{};
  std::memcpy(&v, data.data() + at, sizeof(T));
  return v;
}

int Draw(const Options& o, gfx::Backend& backend) {
  using namespace kvz;
  UnitTemplate* t = FindUnitTemplate(o.name, true);
  if (t == nullptr) {
    std::fprintf(stderr, "kvz-tree: no template \"%s\"\n", o.name.c_str());
    return 1;
  }
  if (t->typeCode != kTypeBaseTree) {
    std::fprintf(stderr, "kvz-tree: \"%s\" is a %s, not a BaseTree\n", o.name.c_str(), t->className.c_str());
    return 1;
  }
  TreeStand stand(o.snow);
  if (!stand.ok()) {
    std::fprintf(stderr, "kvz-tree: cannot make the vertex ring\n");
    return 1;
  }
  SetRunningGrid(&stand);
  GetGameState().windStrength = o.wind;
  GetEnvironmentLight().sunIntensity = (o.daylight + 1.0f) * 0.5f;
  // A clock standing at the given game time.
  platform::SetTickCountSource([] { return 1000u; });
  GetFrameState().StartGameClock(o.time);
  GetFrameState().ReadFrameClocks();

  {
    BaseTree tree;
    tree.unitTemplate = t;
    tree.state->entityId = o.id;
    tree.state->facing = o.facing;
    backend.Calls().Clear();
    tree.DrawTree(TreeDrawContext{Vector3(o.viewX, 0.0f, o.viewZ), o.fog});
  }
  const auto draws = backend.Calls().Find("DrawIndexedPrimitiveVB");
  if (draws.empty()) {
    std::fprintf(stderr, "kvz-tree: the tree draws nothing\n");
  } else {
    const gfx::Call& c = *draws.back();
    constexpr size_t kStride = 28;
    for (size_t at = 0; at + kStride <= c.data.size(); at += kStride) {
      std::printf("v %.4f %.4f %.4f %.4f %.4f 0x%08x 0x%08x\n", Field<float>(c.data, at), Field<float>(c.data, at + 4),
                  Field<float>(c.data, at + 8), Field<float>(c.data, at + 20), Field<float>(c.data, at + 24),
                  Field<uint32_t>(c.data, at + 12), Field<uint32_t>(c.data, at + 16));
    }
    for (size_t i = 0; i + 2 < c.indices.size(); i += 3) {
      std::printf("t %u %u %u\n", c.indices[i], c.indices[i + 1], c.indices[i + 2]);
    }
  }
  SetRunningGrid(nullptr);
  platform::SetTickCountSource(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseArguments(argc, argv, options)) return Usage();
  kvz::platform::SetDebugOutputSink([](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); });
  kvz::LogManager().OpenGameLogs();
  if (kvz::platform::FileExists("data\\system.fs")) kvz::FileSystem().Mount("data\\system.fs", 0);
  const std::shared_ptr<gfx::Backend> backend = StartHeadlessRenderer();
  if (!backend) {
    std::fprintf(stderr, "kvz-tree: cannot start the renderer\n");
    return 1;
  }
  kvz::GetGameState().AllocatePlayerTable();
  // The template lists as start-up makes them; only the tree's template is parsed.
  kvz::LoadObjectDefinition("data\\buildings", kvz::kCategoryBuilding, true);
  kvz::LoadObjectDefinition("data\\units", kvz::kCategoryUnit, true);
  kvz::LoadObjectDefinition("data\\technologies", kvz::kCategoryTechnology, true);
  kvz::LoadObjectDefinition("data\\objects", kvz::kCategoryObject, true);
  kvz::LoadObjectDefinition("data\\editor\\helpers", kvz::kCategoryHelper, true);
  const int result = Draw(options, *backend);
  std::fflush(stdout);
  kvz::DeleteAllTemplates();
  kvz::crShutdown();
  kvz::LogManager().CloseAll();
  return result;
}
