// The transformer: a land vehicle that carries the type of one building or emplacement, looks
// like it, and turns into it where it stands ("ua_transform"). For the carried types that must
// be joined to the energy net (the military relay 79 and the small airport 71) it keeps whether
// the spot lies within the net's reach (the deploy state the marker over it shows). It never
// fires.
#pragma once

#include <cstdint>
#include <string>

#include "entities/unit_template.h"
#include "units/turret_vehicle.h"

namespace kvz {

class UnitKlaywor : public TurretVehicle {
 public:
  static constexpr int32_t kDefaultCarriedType = 79;  // the military energy relay
  // Deploy states: no check, the energy net within reach, out of its reach.
  static constexpr uint8_t kDeployUnchecked = 0;
  static constexpr uint8_t kDeployInReach = 1;
  static constexpr uint8_t kDeployOutOfReach = 2;

  // Its name text, with the carried type's name text below it in brackets when that is known.
  bool GetTooltipText(std::string& out) override;
  // The unit panel, whose first info line names the carried type after the own name.
  void UpdatePanel() override;
  void Save(std::string* file) override;
  void LoadKey(const DefCommand& command) override;
  void ExecuteAction(int32_t actionId) override;
  void ResetWorkTarget() override;
  void BuildActionList() override;
  int InitModels() override;
  int Update(float gameTime) override;
  void OnMoveEnd(float time) override;
  // The building or emplacement it stands for: the template of the carried type code.
  const UnitTemplate* GetStandInTemplate() override;

  // The carried type: its model (from the carried template's folder beside the Klaywor's own
  // when it loads, else the default model) and the deploy state.
  void SetEntityInside(int32_t typeCode);
  // Creates the carried building or emplacement where the Klaywor stands; once deploying, the
  // Klaywor is busy, cannot be selected and deploys no second time (the created entity removes
  // it). A creation that fails (not one a network client leaves to the server) leaves the Klaywor
  // free and selectable as it was.
  void Deploy();
  // Whether the owner's energy net reaches the point (rounded down to multiples of 3).
  bool CanDeployAt(int32_t x, int32_t z);
  // The carried types whose spot is checked against the energy net: 79 and 71.
  bool IsCheckedDeployType() const { return entity_inside == 79 || entity_inside == 71; }

  int32_t entity_inside = kDefaultCarriedType;
  bool deploy_state_valid = false;
  uint8_t deploy_state = kDeployUnchecked;
  bool deploying = false;

 private:
  void RefreshDeployState();
};

}  // namespace kvz
