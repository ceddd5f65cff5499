// The mission's goals: an ordered list of named goals (text keys of the text database), each
// done or not, read from goals.def when a mission loads and written back with every save.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvz {

struct Goal {
  std::optional<std::string> name;  // a text key; none when the file gave none
  uint8_t done = 0;
};

class GoalList {
 public:
  void Clear() { goals_.clear(); }
  // Appends a goal that is not done and returns its index; null or "" leaves the name none.
  int32_t Add(const char* name);
  // The goal at that index, or null outside 0..count-1.
  const Goal* Get(int32_t index) const;
  // Sets the done flag to the low 8 bits of `flag`; an index outside the list changes nothing.
  void SetDone(int32_t index, int32_t flag);
  // True when every goal is done, and for an empty list.
  bool AllDone() const;
  int32_t Count() const { return static_cast<int32_t>(goals_.size()); }

 private:
  std::vector<Goal> goals_;
};

// The one program-wide goal list.
GoalList& GetGoalList();

// Reads the goals of a mission: with a file name that file of the folder; without one
// goals.def of save\work when it is there, else goals.def of the folder. The list is emptied
// first and filled from the add_goal lines (name, done > 0). A name that leaves the folder is
// refused and a file that does not read as one resource block is logged; the list stays empty.
void LoadGoals(std::string_view folder, const char* fileName);

}  // namespace kvz
