// The cheat mode; see cheat_mode.h.
#include "ui/cheat_mode.h"

#include <cctype>
#include <cstring>

#include "entities/entity.h"
#include "entities/entity_state.h"
#include "game/game_state.h"
#include "game/game_tick.h"
#include "mission/goal_list.h"
#include "net/net_services.h"
#include "ui/interface_services.h"

namespace kvz {
namespace {

// Keeps one shared cheat state and turns typed characters and Alt key presses into changes to it.
// FeedCheatPhrase writes each character into a ring and flips cheatMode when the ring ends with
// the phrase. OnCheatKey does nothing until that has happened, so the phrase has to come first.
// Two of its keys only set fields that other code reads through FakeTimeFactor and RevealAllUnits;
// the other two act at once on units or on the mission.
constexpr char kPhrase[] = "Quorvex";
// Must equal the length of CheatState::ring, because index wraps at this value.
constexpr unsigned kRingSize = 16;
constexpr int kEndMissionWon = 8;
constexpr unsigned kCodeE = 18;
constexpr unsigned kCodeI = 23;
constexpr unsigned kCodeJ = 36;
constexpr unsigned kCodeM = 50;
constexpr unsigned kCodeAlt = 56;
constexpr unsigned kCodeRightAlt = 184;
constexpr int32_t kFakeTimes = 16;

void Say(const char* text) { Interface().AddListMessage(MessageListId::kGame, text, true); }

}  // namespace

CheatState& GetCheatState() {
  static CheatState state;
  return state;
}

void ResetCheatState() { GetCheatState() = CheatState{}; }

int32_t FakeTimeFactor() { return GetCheatState().fakeTimeFactor; }
bool RevealAllUnits() { return GetCheatState().revealAllUnits; }

bool RingBufferEndsWith(const char* ring, unsigned size, unsigned end, const char* phrase) {
  const unsigned n = static_cast<unsigned>(std::strlen(phrase));
  if (n == 0) return true;
  if (size == 0 || n > size) return false;
  // Adding size before subtracting n keeps the unsigned sum from going below zero. With size 16,
  // end 3 and n 7 the start is 12, so slots 12 to 15 and then 0 to 2 are compared.
  const unsigned start = (size + end % size - n) % size;
  for (unsigned i = 0; i < n; ++i) {
    // std::tolower accepts only unsigned char values or EOF, so a char that may be negative is
    // converted first.
    const auto a = static_cast<unsigned char>(ring[(start + i) % size]);
    const auto b = static_cast<unsigned char>(phrase[i]);
    if (std::tolower(a) != std::tolower(b)) return false;
  }
  return true;
}

int FeedCheatPhrase(unsigned ch) {
  CheatState& cheats = GetCheatState();
  cheats.ring[cheats.index] = static_cast<char>(ch & 0xFF);
  // Advanced before the test, because the match expects the slot just after the newest character.
  cheats.index = (cheats.index + 1) % kRingSize;
  if (!RingBufferEndsWith(cheats.ring, kRingSize, cheats.index, kPhrase)) return 0;
  // The text is chosen from the old value, so it must be shown before the flip.
  Say(cheats.cheatMode ? "Cheats deactivated" : "Cheats activated");
  cheats.cheatMode = !cheats.cheatMode;
  return 1;
}

int OnCheatKey(unsigned code, int pressed, const bool* keyState) {
  CheatState& cheats = GetCheatState();
  if (!pressed || NetworkGameFlag() != 0 || !cheats.cheatMode || keyState == nullptr) return 0;
  if (!keyState[kCodeAlt] && !keyState[kCodeRightAlt]) return 0;
  switch (code) {
    case kCodeE: {
      // Without a player 1 nothing is weakened, but the key still counts as handled.
      if (PlayerRecord* enemy = GetGameState().Player(1)) {
        for (Entity* e = enemy->entityList; e != nullptr; e = e->nextOfOwner) e->state->health = 1;
      }
      Say("Cheat - health of all enemy units is 1 now");
      return 1;
    }
    case kCodeI:
      cheats.revealAllUnits = !cheats.revealAllUnits;
      Say("Cheat - toggle visibility of all units");
      return 1;
    case kCodeJ:
      Say(cheats.fakeTimeFactor > 0 ? "Cheat - fake times deactivated" : "Cheat - fake times activated");
      cheats.fakeTimeFactor = cheats.fakeTimeFactor > 0 ? 0 : kFakeTimes;
      return 1;
    case kCodeM: {
      GoalList& goals = GetGoalList();
      for (int32_t i = 0; i < goals.Count(); ++i) goals.SetDone(i, 1);
      Say("Cheat - mission end");
      EndMission(kEndMissionWon);
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace kvz
