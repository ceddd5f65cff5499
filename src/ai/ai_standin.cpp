// The computer players' stand-in until they are built: there is no tactical AI to plan or close
// a turn or to run (none is ever working), and no entity has a tactical-AI record.
#include "ai/ai_services.h"

namespace kvz {
namespace {

class ComputerPlayersStandIn final : public ComputerPlayerServices {
 public:
  void NewGroupCommand(int) override {}
  void CloseTurn(int) override {}
  void SetRunFlag(int, bool) override {}
  bool RunFlag(int) override { return false; }
  bool IsWorking(int) override { return false; }
  void RunRealTime(int) override {}
  bool HasRecord(Entity*, int) override { return false; }
  void ClearMarked(Entity*, int) override {}
  void AddDamageDealt(Entity*, int, int32_t) override {}
  void RecordHitTaken(Entity*, int, int32_t, Entity*, int) override {}
};

ComputerPlayerServices*& Installed() {
  static ComputerPlayerServices* installed = nullptr;
  return installed;
}

}  // namespace

ComputerPlayerServices& ComputerPlayers() {
  static ComputerPlayersStandIn standIn;
  ComputerPlayerServices* installed = Installed();
  return installed ? *installed : standIn;
}

void InstallComputerPlayers(ComputerPlayerServices* players) { Installed() = players; }

}  // namespace kvz
