// The move reservations of the game server: the cells a moving unit will pass, against which
// every new move is checked (and, for a human player's unit, shortened) so that moving units
// keep apart. Network play builds them, for every kind of game; until then a stand-in accepts
// every path as it is and reserves nothing.
#pragma once

#include <memory>

#include "entities/entity_id.h"

namespace kvz {

class Entity;
class FRPath;

class MoveReservations {
 public:
  virtual ~MoveReservations() = default;
  // GameServer::CheckAndAdaptPath: true when the move of the unit along the path is accepted;
  // the path may be replaced by a shorter one (`shortened` is then set).
  virtual bool CheckAndAdaptPath(Entity* unit, std::unique_ptr<FRPath>& path, bool& shortened) = 0;
  // GameServer::ReleaseReservation: every reservation of the unit is given up.
  virtual void ReleaseReservation(EntityID id) = 0;
};

MoveReservations& Reservations();
// Installs the reservations (not owned); null puts the stand-in back.
void InstallMoveReservations(MoveReservations* reservations);

}  // namespace kvz
