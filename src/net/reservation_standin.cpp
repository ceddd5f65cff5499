// The move reservations' stand-in until network play builds them: every path is accepted as it
// is, and nothing is reserved.
#include <memory>

#include "net/reservation_services.h"

namespace kvz {
namespace {

class ReservationStandIn final : public MoveReservations {
 public:
  bool CheckAndAdaptPath(Entity*, std::unique_ptr<FRPath>&, bool& shortened) override {
    shortened = false;
    return true;
  }
  void ReleaseReservation(EntityID) override {}
};

MoveReservations*& Installed() {
  static MoveReservations* installed = nullptr;
  return installed;
}

}  // namespace

MoveReservations& Reservations() {
  static ReservationStandIn standIn;
  MoveReservations* installed = Installed();
  return installed ? *installed : standIn;
}

void InstallMoveReservations(MoveReservations* reservations) { Installed() = reservations; }

}  // namespace kvz
