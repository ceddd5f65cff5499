// The tube piece: its connection word, its centre and adapter models, and its arms, drawn as
// six-sided prisms lit by the sun towards each connected neighbour cell.
#include "buildings/b_tube_center.h"

#include <cmath>

#include "entities/entity_services.h"
#include "platform/gfx/types.h"
#include "render/const_anim.h"
#include "render/cr_context.h"
#include "render/env_light.h"
#include "render/mesh_instance.h"
#include "render/render_services.h"
#include "render/renderer.h"
#include "render/world_services.h"

namespace kvz {

namespace {
namespace gfx = platform::gfx;

constexpr const char* kTubeFolder = "data\\buildings\\TubeCenter";

// The arms in drawing order: the direction bit, the cell step, the side vector across the arm
// and the arm's slot in the colour cache.
struct TubeArm {
  uint32_t bit;
  float dx, dz;
  float sideX, sideZ;
  int slot;
};
constexpr float kDiagonal = 0.7071f;
constexpr TubeArm kArms[8] = {
    {1, 1, 0, 0, 1, 0},           {16, -1, 0, 0, -1, 4},
    {4, 0, -1, 1, 0, 6},          {64, 0, 1, -1, 0, 2},
    {128, 1, 1, -kDiagonal, kDiagonal, 1},   {2, 1, -1, kDiagonal, kDiagonal, 7},
    {32, -1, 1, -kDiagonal, -kDiagonal, 3},  {8, -1, -1, kDiagonal, -kDiagonal, 5},
};
// An arm reaches half a cell towards its neighbour, 16 units above the ground.
constexpr float kArmLength = 8.0f;
constexpr float kArmHeight = 16.0f;
// The cross-section: across, up, and the texture's v.
struct SectionPoint {
  float h, v, tv;
};
constexpr SectionPoint kSection[6] = {{0, 2, 0},         {2, 0.8f, 1.0f / 3}, {2, -0.8f, 2.0f / 3},
                                      {0, -2, 1},        {-2, -0.8f, 2.0f / 3}, {-2, 0.8f, 1.0f / 3}};

// A point of the arm's cross-section lit by the sun: base (96, 96, 128) plus white by how much it
// faces the sun.
uint32_t TubeArmColour(float sideX, float sideZ, const SectionPoint& p) {
  const EnvironmentLight& light = GetEnvironmentLight();
  Vector3 d(sideX * p.h, p.v, sideZ * p.h);
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (length > 0.0f) d = Vector3(d.x / length, d.y / length, d.z / length);
  const Vector3& sun = light.sunDirection;
  const float f = (d.x * sun.x + d.y * sun.y + d.z * sun.z) * light.sunIntensity;
  static constexpr uint32_t kBase[3] = {96, 96, 128};
  static constexpr uint32_t kAdd[3] = {255, 255, 255};
  uint32_t c[3];
  crColorAddScaled(c, kBase, kAdd, f);
  return c[0] << 16 | c[1] << 8 | c[2];
}

// The fog of a point: in the alpha of the second colour.
ArgbColor FogOf(float x, float y, float z) {
  const Vector3 eye = Cr().eye;
  const float dx = x - eye.x, dy = y - eye.y, dz = z - eye.z;
  return crDistanceFade(std::sqrt(dx * dx + dy * dy + dz * dz)) << 24;
}

}  // namespace

BTubeCenter::BTubeCenter() {
  Entity::SetSelectable(false);
  buildingFlags |= kBuildingNoTubes;
}

bool BTubeCenter::IsStraightTubeMask(uint32_t mask) { return mask == 17 || mask == 34 || mask == 68 || mask == 136; }

int32_t BTubeCenter::TubeDirectionFromBit(uint32_t value) {
  switch (value) {
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    case 16: return 4;
    case 32: return 5;
    case 64: return 6;
    case 128: return 7;
    default: return 0;
  }
}

void BTubeCenter::SetConnections(uint32_t word) {
  state->flags &= ~static_cast<uint32_t>(kStateActive);
  connections_ = word;
  if ((word >> 8) != 0) {
    // An end adapter; a word carrying bit 30 or 31 comes here too and faces 0 unless bits 8-15
    // hold a single direction and nothing above them is set.
    SetFacing(TubeDirectionFromBit(word >> 8), true);
    connections_ |= kTubeWordAdapter;
    centreLatch_ = 1;
    state->flags |= kStateActive;
  } else {
    SetFacing(0, true);
    const uint32_t mask = word & 0xFF;
    if (mask != 0 && !IsStraightTubeMask(mask)) {
      connections_ |= kTubeWordCentre;
      centreLatch_ = 1;
      state->flags |= kStateActive;
    }
  }
  if (centreLatch_ != 0) {
    state->flags |= kStateActive;
    connections_ |= kTubeWordCentre;
  }
  flags_ &= ~1u;
}

void BTubeCenter::AddConnections(uint32_t mask) {
  SetConnections((connections_ & ~0xFFu) | (mask & 0xFF) | kTubeWordCentre);
}

void BTubeCenter::ApplyClassNetCommand(int32_t command, int32_t argument) {
  if (command == 6) {
    AddConnections(static_cast<uint32_t>(argument));
  } else if (command == 7) {
    SetConnections(static_cast<uint32_t>(argument) & 0xFF);
  } else {
    BuildingBase::ApplyClassNetCommand(command, argument);
  }
}

int BTubeCenter::InitModels() {
  SetConnections(0);
  texture_ = Renderer().crTGet(kTubeFolder, "potrubie", 1);
  centreModel_ = ConstAnim::get_mission(kTubeFolder, "center.ani");
  adapterModel_ = ConstAnim::get_mission(kTubeFolder, "adaptor.ani");
  state->flags &= ~static_cast<uint32_t>(kStateActive);
  flags_ &= ~1u;
  return 0;
}

int BTubeCenter::Update(float gameTime) {
  UpdateDestruction(gameTime, nullptr);
  return 0;
}

void BTubeCenter::OnIdleEvent() { flags_ &= ~1u; }

bool BTubeCenter::IsSelectable() { return (connections_ & (kTubeWordCentre | kTubeWordAdapter)) != 0; }

void BTubeCenter::Draw() {
  if (MeshDrawing().MeshSecondPass != 0) return;
  EntityServices& services = GetEntityServices();
  const float ground = services.GetGroundHeight(state->floatPosition[0], state->floatPosition[2]);
  state->floatPosition[1] = ground;
  state->position[1] = static_cast<int32_t>(ground) & 0xFF;
  if ((connections_ & kTubeWordCentre) != 0) {
    state->model = centreModel_;
    BuildingBase::Draw();
  } else if ((connections_ & kTubeWordAdapter) != 0) {
    state->model = adapterModel_;
    BuildingBase::Draw();
  }
  const uint32_t mask = connections_ & 0xFFu;
  GridServices* grid = RunningGrid();
  const int ring = grid != nullptr ? grid->get_single_texture_ring() : -1;
  if (mask == 0 || ring < 0) {
    flags_ |= 1u;
    return;
  }
  SetCachedRenderState(gfx::kRsCullMode, gfx::kCullCW);
  crMatrixMode(kCrSlotWorld);
  crLoadIdentity();
  crSetTexture(texture_, 0);
  uint32_t first = 0;
  crBeginBuffered(ring, 96, &first);
  const auto x0 = static_cast<float>(state->position[0]);
  const auto z0 = static_cast<float>(state->position[2]);
  uint32_t next = first;
  for (const TubeArm& arm : kArms) {
    if ((mask & arm.bit) == 0) continue;
    const float x1 = x0 + arm.dx * kArmLength;
    const float z1 = z0 + arm.dz * kArmLength;
    const float y0 = services.GetGroundHeight(x0, z0) + kArmHeight;
    const float y1 = services.GetGroundHeight(x1, z1) + kArmHeight;
    const ArgbColor fog0 = FogOf(x0, y0, z0);
    const ArgbColor fog1 = FogOf(x1, y1, z1);
    for (int i = 0; i < 6; ++i) {
      const SectionPoint& p = kSection[i];
      if ((flags_ & 1u) == 0) armColours_[arm.slot][i] = TubeArmColour(arm.sideX, arm.sideZ, p);
      const ArgbColor colour = 0xFF000000u | armColours_[arm.slot][i];
      const float ox = arm.sideX * p.h, oz = arm.sideZ * p.h;
      crVertex3DLit(x0 + ox, y0 + p.v, z0 + oz, colour, fog0, 0.0f, p.tv);
      crVertex3DLit(x1 + ox, y1 + p.v, z1 + oz, colour, fog1, 1.0f, p.tv);
    }
    // Two triangles between each pair of neighbouring section points, the last pair closing it.
    for (uint32_t i = 0; i < 6; ++i) {
      const uint32_t a = next + 2 * i, b = next + 2 * ((i + 1) % 6);
      crIndex(a, a + 1, b);
      crIndex(b, a + 1, b + 1);
    }
    next += 12;
  }
  flags_ |= 1u;
  crEnd(0);
}

}  // namespace kvz
