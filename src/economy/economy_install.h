// Installs the player economy at start-up: the economy services, the player records' economy
// objects and the building-removal hook.
#pragma once

namespace kvz {

class EconomyServices;

void InstallPlayerEconomy();
// The player economies' services, which the program's start-up installs.
EconomyServices& ProgramEconomy();

}  // namespace kvz
