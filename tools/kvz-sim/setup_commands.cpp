// kvz-sim's setup-screen commands: the choices a player makes on the multiplayer setup screen,
// made on the screen's model that `net host` and `net join` opened, and its state printed.
#include <cstdio>
#include <string>
#include <vector>

#include "net/game_server.h"
#include "net/multiplayer_setup.h"
#include "net/net_services.h"
#include "net/setup_model.h"
#include "sim.h"

namespace kvz::sim {

bool Simulation::SetupCommand(const std::vector<std::string>& w, bool& handled) {
  handled = w[0] == "setup";
  if (!handled) return false;
  if (w.size() < 2) return Fail("setup island|alliance|logo|row|computer-row|kick|chat|play|back|print ...");
  SetupModel* model = ProgramMultiplayer().Model();
  if (model == nullptr) return Fail("no setup screen is open");
  const std::string& op = w[1];
  std::vector<int32_t> v;
  if (op == "island") {
    if (!Ints(w, 2, 1, v)) return false;
    model->ChooseOwnIsland(v[0]);
  } else if (op == "alliance") {
    if (!Ints(w, 2, 1, v)) return false;
    if (v[0] != 0 && v[0] != 1) return Fail("alliance %d is not 0 or 1", v[0]);
    if (model->OwnSlot() < 0) return Fail("the own row is not there yet");
    if (model->Slots()[static_cast<size_t>(model->OwnSlot())].alliance != v[0]) model->ToggleOwnAlliance();
  } else if (op == "logo") {
    if (w.size() != 3) return Fail("setup logo FILE");
    if (!model->PickLogoFile(w[2])) return Fail("the logo %s cannot be picked", w[2].c_str());
  } else if (op == "row") {
    if (w.size() != 4 || !Ints({op, w[2]}, 1, 1, v)) return error_->empty() ? Fail("setup row R awaiting|computer|unused") : false;
    const int32_t state = w[3] == "awaiting" ? kRowAwaiting : w[3] == "computer" ? kRowComputer : w[3] == "unused" ? kRowNotUsed : -1;
    if (state < 0 || v[0] < 1 || v[0] > 7) return Fail("setup row R awaiting|computer|unused with R 1..7");
    if (!model->IsServer()) return Fail("only the host sets rows");
    model->ChooseRowState(v[0], state);
  } else if (op == "computer-row") {
    if (!Ints(w, 2, 3, v)) return false;
    if (!model->IsServer()) return Fail("only the host sets computer rows");
    const int row = v[0];
    const SetupSlot* computer = nullptr;
    for (const SetupSlot& slot : model->Slots()) {
      if (slot.used && slot.computer && slot.row == row) computer = &slot;
    }
    if (computer == nullptr) return Fail("row %d holds no computer player", row);
    if (v[2] != 0 && v[2] != 1) return Fail("alliance %d is not 0 or 1", v[2]);
    model->ChooseComputerIsland(row, v[1]);
    if (computer->alliance != v[2]) model->ToggleComputerAlliance(row);
  } else if (op == "kick") {
    if (!Ints(w, 2, 1, v)) return false;
    model->KickRow(v[0]);
  } else if (op == "chat") {
    if (w.size() < 3) return Fail("setup chat TEXT");
    std::string text;
    for (size_t i = 2; i < w.size(); ++i) text += (i > 2 ? " " : "") + w[i];
    model->EnterChat(text);
  } else if (op == "play") {
    if (w.size() != 2) return Fail("setup play");
    model->Play();
  } else if (op == "back") {
    if (w.size() != 2) return Fail("setup back");
    model->Back();
  } else if (op == "print") {
    if (w.size() != 2) return Fail("setup print");
    for (int r = 0; r < 8; ++r) {
      const SetupSlot* inRow = nullptr;
      for (const SetupSlot& slot : model->Slots()) {
        if (slot.used && slot.row == r) inRow = &slot;
      }
      std::printf("row %d state %d name \"%s\" alliance %d island %d logo \"%s\"\n", r,
                  static_cast<int>(model->RowStates()[static_cast<size_t>(r)]), inRow ? inRow->name.c_str() : "",
                  inRow ? static_cast<int>(inRow->alliance) : 0, inRow ? static_cast<int>(inRow->island) : 0,
                  model->Rows()[static_cast<size_t>(r)].logo.c_str());
    }
    const GameServer& server = GetGameServer();
    std::printf("settings combat %d turnlimit %d tech %d\n", static_cast<int>(server.CombatMode()),
                static_cast<int>(server.TurnTimeLimit()), static_cast<int>(SessionSettings().techLevel));
    std::printf("started %d ready %d\n", model->Started() ? 1 : 0, model->StartReady() ? 1 : 0);
    std::fflush(stdout);
  } else {
    return Fail("unknown setup command \"%s\"", op.c_str());
  }
  return true;
}

}  // namespace kvz::sim
