/*
 * Keeps a done flag for each member of two alliances, flipped one player at a time and cleared
 * together, so that a caller can ask whether an alliance has finished; an alliance number other
 * than 0 or 1 changes nothing and reads as empty.
 */
#include "net/turn_tracker.h"

#include <cstddef>

namespace kvz {
namespace {

bool ValidAlliance(int alliance) { return alliance == 0 || alliance == 1; }

}  // namespace

void TurnTracker::Add(int player, int alliance) {
  if (ValidAlliance(alliance)) members_[alliance].push_back({player, 0});
}

void TurnTracker::Reset() {
  for (auto& alliance : members_)
    for (Member& m : alliance) m.done = 0;
}

void TurnTracker::Toggle(int player, int alliance) {
  if (!ValidAlliance(alliance)) return;
  for (Member& m : members_[alliance])
    if (m.player == player) m.done ^= 1;
}

bool TurnTracker::AllDone(int alliance) const {
  if (!ValidAlliance(alliance)) return true;
  for (const Member& m : members_[alliance])
    if (!m.done) return false;
  return true;
}

void TurnTracker::RemovePlayer(int player, int alliance) {
  if (!ValidAlliance(alliance)) return;
  std::vector<Member>& list = members_[alliance];
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].player != player) continue;
    // When the player is himself the last entry, it is copied onto itself and then dropped.
    list[i] = list.back();
    list.pop_back();
    return;
  }
}

int TurnTracker::MemberCount(int alliance) const {
  return ValidAlliance(alliance) ? static_cast<int>(members_[alliance].size()) : 0;
}

}  // namespace kvz
