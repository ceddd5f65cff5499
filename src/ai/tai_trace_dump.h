// The lines of the AI trace that show what a computer player knows and what it asks of the game
// server (kvz-mission check --ai-trace): the dump of its isles, groups and building records after
// its mission start and its turn starts, and one line per move, attack, boarding, sending out and
// cargo transfer that the game server is asked for while the player's AI runs. Nothing is
// formatted while no trace sink is installed.
#pragma once

#include "entities/entity_id.h"

namespace kvz {

class AIT;
class Entity;
class FRPath;

// "tai P W isles S0 .. S10", then per isle 0-10 the own groups ("tai P W group G isle I status S
// saved V kind K fight F units 0xID ..."), the enemy groups ("tai P W enemy G isle I status S
// sight N units 0xID ...") and the building records ("tai P W building I own|enemy 0xID"), each
// list in its order; W is `when` ("init" or the turn counter).
void DumpAiTrace(const AIT& ai, const char* when);

// The game server's side, each only while a computer player's AI runs (TaiTracePlayer):
// "tai P move 0xID X Z" with the route's last point in world units (the unit's own place when the
// move has no route), "tai P attack 0xID 0xID" (0x0 for no target), "tai P goinside 0xID 0xID",
// "tai P sendout 0xID 0xID" (container, cargo) and "tai P transfer 0xID 0xID 0xID" (cargo,
// destination, source).
void TraceAiMove(const Entity& unit, const FRPath* path);
void TraceAiAttack(const Entity& attacker, const Entity* target);
void TraceAiGoInside(const Entity& entity, EntityID target);
void TraceAiSendOut(const Entity& container, EntityID cargo);
void TraceAiTransfer(const Entity& cargo, const Entity& destination, const Entity& source);

}  // namespace kvz
