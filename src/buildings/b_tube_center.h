// The tube piece: one cell of a tube run of a player's tubes net. Its connection word says in
// which of the eight directions it has arms (bits 0-7), the direction of an end adapter on a
// building's ring (bits 8-15), whether it shows the centre model (bit 30) or the adapter model
// (bit 31). It is made and destroyed only for the tubes net and stores nothing in save games:
// the net's files restore it.
#pragma once

#include <cstdint>

#include "buildings/building_base.h"

namespace kvz {

constexpr uint32_t kTubeWordCentre = 0x40000000u;
constexpr uint32_t kTubeWordAdapter = 0x80000000u;

class BTubeCenter : public BuildingBase {
 public:
  BTubeCenter();

  bool CanSwitchOff() override { return false; }
  void Save(std::string*) override {}
  void LoadKey(const DefCommand&) override {}
  int InitModels() override;
  int Update(float gameTime) override;
  void Draw() override;
  void OnIdleEvent() override;
  bool IsSelectable() override;
  // Command 6: AddConnections (argument); command 7: SetConnections (argument & 0xFF), so only
  // the direction mask reaches the piece.
  void ApplyClassNetCommand(int32_t command, int32_t argument) override;

  void SetConnections(uint32_t word);
  // The direction mask becomes the low 8 bits of the mask; the piece then shows its centre.
  void AddConnections(uint32_t mask);
  static bool IsStraightTubeMask(uint32_t mask);
  static int32_t TubeDirectionFromBit(uint32_t value);

  uint32_t Connections() const { return connections_; }
  bool ColourCacheValid() const { return (flags_ & 1u) != 0; }

 private:
  int32_t texture_ = -1;
  ConstAnim* centreModel_ = nullptr;
  ConstAnim* adapterModel_ = nullptr;
  uint32_t armColours_[8][6] = {};  // 0xRRGGBB per arm and cross-section point
  uint32_t flags_ = 0;              // bit 0: the arm colours are cached
  uint32_t connections_ = 0;
  uint8_t centreLatch_ = 0;
};

}  // namespace kvz
