// Installs the player economy at start-up: the economy services, the player records' economy
// objects and the building-removal hook.
#pragma once

namespace kvz {

void InstallPlayerEconomy();

}  // namespace kvz
