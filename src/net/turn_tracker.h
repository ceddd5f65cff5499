// The server's record of a network game's turn: the game players of each alliance and whether
// each has declared his turn done.
#pragma once

#include <cstdint>
#include <vector>

namespace kvz {

class TurnTracker {
 public:
  // The player joins the alliance (0 or 1) with his turn not done.
  void Add(int player, int alliance);
  // Every declaration withdrawn.
  void Reset();
  // The player's declaration in that alliance is made or, made already, withdrawn.
  void Toggle(int player, int alliance);
  // The alliance has no members or every member declared.
  bool AllDone(int alliance) const;
  // The player leaves the alliance; his place goes to its last member, with that member's
  // declaration.
  void RemovePlayer(int player, int alliance);
  int MemberCount(int alliance) const;

 private:
  struct Member {
    int32_t player;
    uint8_t done;
  };
  std::vector<Member> members_[2];
};

}  // namespace kvz
