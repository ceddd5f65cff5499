#include "buildings/b_tube_center.h"

#include "render/const_anim.h"
#include "render/render_services.h"

namespace kvz {

namespace {
constexpr const char* kTubeFolder = "data\\buildings\\TubeCenter";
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
  if ((connections_ & kTubeWordCentre) != 0) {
    state->model = centreModel_;
  } else if ((connections_ & kTubeWordAdapter) != 0) {
    state->model = adapterModel_;
  } else {
    return;
  }
  BuildingBase::Draw();
  flags_ |= 1u;
}

}  // namespace kvz
