// What the economy answers for the parts that are built after it: the items net's kinds,
// requirement texts and done marks, and the shipyard's free dock (both come with the factories and
// the research). Until those parts install themselves a stand-in (pending_standin.cpp) answers as
// a player without them.
#pragma once

#include <cstdint>
#include <string>

#include "economy/economy_services.h"

namespace kvz {

class PendingEconomyServices {
 public:
  virtual ~PendingEconomyServices() = default;
  // items_net::get_top_kind, get_top_next_kind, get_top_done_kind: -1 when none.
  virtual int32_t ItemsNetTopKind(int player, const UnitTemplate* unitTemplate) = 0;
  virtual int32_t ItemsNetTopNextKind(int player, const UnitTemplate* unitTemplate) = 0;
  virtual int32_t ItemsNetTopDoneKind(int player, const UnitTemplate* unitTemplate) = 0;
  // items_net::get_requirements_text: empty when nothing is missing.
  virtual std::string ItemsNetRequirementsText(int player, const UnitTemplate* unitTemplate, int32_t kind) = 0;
  // items_net::set_done_by_template.
  virtual void ItemsNetSetDoneByTemplate(int player, const UnitTemplate* unitTemplate, int32_t kind) = 0;
  // BShipyard::IsDockFree and GetDockFootprint: null when the dock is not free.
  virtual const UnitProjection* ShipyardFreeDock(Entity* shipyard) = 0;
};

PendingEconomyServices& PendingEconomy();
// Installs the real parts (not owned); null puts the stand-in back.
void InstallPendingEconomy(PendingEconomyServices* services);

}  // namespace kvz
