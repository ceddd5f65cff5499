// Turns of the two alliances: what a turn change does on this computer (the turn clock, the end
// of the side that stops, action points, energy and the computer players' planning of the side
// that starts, messages, voices, auto-pause, visibility and mission events), the turn time
// limit, and the small turn services the game server calls.
#pragma once

#include <cstdint>

namespace kvz {

// The energy a unit in a supplied pillbox, or a service vehicle refilling itself frame by frame,
// leaves in its owner's stock.
constexpr int32_t kPillboxStockReserve = 150;

class EntityState;
// The one refill from the owner's energy stock: the unit's missing energy, at most the whole
// (truncated) stock above `reserve` (nothing at or below it, nothing for a unit above its
// maximum); the energy rises and the stock falls by the amount, which is returned.
int32_t DrawEnergyFromStock(EntityState& unit, float& stock, int32_t reserve);

// Starts the turn of alliance 0 or 1 with a turn clock of `seconds`; `quiet` keeps the turn
// messages and voices back. Called by the game server.
void StartAllianceTurn(int alliance, uint32_t seconds, bool quiet);
// The pause of a single-player game: the turn clock's seconds kept, the bottom bar hidden, the
// selection and a pending building placement dropped, the clock stopped; and its end, which
// starts the turn clock again from the kept seconds.
void PauseGame();
void ResumeGame();
// The turn time of an alliance in seconds: per member player its units times TurnTimePerUnit
// within the player's minimum and maximum, the largest of them; a network game's limit instead
// when it has one. 0 for an alliance that does not exist.
uint32_t GetTurnTimeLimit(int alliance);
// The player's alliance has the turn.
bool IsPlayersTurn(int player);
// Game message 22: the unit speed of another computer's player (0..3; other values become 0).
void SetRemoteUnitSpeed(int player, bool senderIsLocal, int32_t speed);
// Another player's tube path (16 octets: x0, y0, x1, y1 as little-endian 32-bit cells): his
// tubes net realises its planned tubes, takes the path as a plan, clears its marks, and his
// headquarters links are looked at again. A length other than 16, a cell outside 0..8191 or a
// segment neither straight nor diagonal is refused with a log line (false), as is the local
// player's own path.
bool ApplyRemoteTubePath(int player, const uint8_t* data, int length);

}  // namespace kvz
