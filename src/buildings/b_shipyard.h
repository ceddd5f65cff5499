// The shipyard: builds ships one at a time while no ship lies in its dock, shows the ship's
// creation animation while it is built, launches it at the model's "Center" node, lets the
// buoys of its dock bob on the waves, and keeps water units out of the dock while ships are
// queued.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "buildings/building_base.h"

namespace kvz {

class ConstAnim;
class UnitProjection;

// The ship types the shipyard has creation animations for.
constexpr int kShipyardShipTypes = 6;

class BShipyard : public BuildingBase {
 public:
  BShipyard();
  ~BShipyard() override;

  void Work(float gameTime) override;
  // Refuses to add a ship while the dock is not free, and to take the launched ship off.
  void OnUnitTabCommand(int32_t actionId, int32_t editType, int32_t index) override;
  void OpenActionPanel() override { OpenProductionPanel(); }
  void BindModelNodes() override;
  int InitModels() override;
  int Update(float gameTime) override;
  void SetFacing(int32_t facing, bool setRotation) override;

  // No water unit lies in the dock.
  bool IsDockFree();
  // The dock's own footprint ("proj2.tga" of the template folder), null when it has none.
  const UnitProjection* GetDockFootprint() const;
  // The dock rectangle's four corners in world x and z (y is 0).
  std::array<std::array<float, 3>, 4> GetDockCorners() const;
  // The creation animation of the ship type of the template, null when there is none.
  ConstAnim* GetCreationAnimation(const UnitTemplate* ship) const;
  // Creates the ship at the head of the queue at the dock, once per ship.
  void LaunchShip();
  void BindBuoys(ConstAnim* model);
  void ComputeBuoyOffsets();
  void UpdateBuoys();

  ConstAnim* creationAnimations[kShipyardShipTypes] = {};
  std::unique_ptr<UnitProjection> dockFootprint;
  std::vector<float> buoyOffsets;  // x, y, z per buoy
  int32_t buoyCount = 0;
  int32_t buoyNode = -1;  // "bojkynebojtesa", the parent of the buoys
  uint8_t launched = 0;

 private:
  ConstAnim* DefaultModel() const;
  // Swaps the model, binds the buoys to it and has the owner's entities choose their work
  // targets again (the shipyard's nodes moved).
  void ShowModel(ConstAnim* model);
  bool dockLoaded_ = false;
};

}  // namespace kvz
