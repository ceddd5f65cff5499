// The goal list and its reader; see goal_list.h.
#include "mission/goal_list.h"

#include "base/def_grammars.h"
#include "base/log_manager.h"
#include "base/packed_file_system.h"
#include "mission/mission_files.h"

namespace kvz {

// Returns the new goal's position, which LoadGoals hands straight to SetDone. The index is taken
// after the push, so the first goal gets 0 and the third gets 2.
int32_t GoalList::Add(const char* name) {
  Goal goal;
  if (name != nullptr && name[0] != '\0') goal.name = name;
  goals_.push_back(std::move(goal));
  return Count() - 1;
}

const Goal* GoalList::Get(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return &goals_[static_cast<size_t>(index)];
}

void GoalList::SetDone(int32_t index, int32_t flag) {
  if (index < 0 || index >= Count()) return;
  // The narrowing to a byte means a flag of 256 is stored as 0 and the goal counts as not done.
  goals_[static_cast<size_t>(index)].done = static_cast<uint8_t>(flag);
}

bool GoalList::AllDone() const {
  for (const Goal& goal : goals_) {
    if (goal.done == 0) return false;
  }
  return true;
}

GoalList& GetGoalList() {
  static GoalList list;
  return list;
}

void LoadGoals(std::string_view folder, const char* fileName) {
  GoalList& goals = GetGoalList();
  goals.Clear();
  std::string path;
  if (fileName != nullptr) {
    // The check comes before the name is joined to the folder; the fixed goals.def names below
    // need none.
    if (!IsPlainFileName(fileName)) {
      LogGeneral("LoadGoals: goal file name \"%s\" refused\n", fileName);
      return;
    }
    path = FolderFile(folder, fileName);
  } else {
    path = FolderFile(kWorkFolder, "goals.def");
    if (FileSystem().Exists(path) == 0) path = FolderFile(folder, "goals.def");
  }
  DefReader reader;
  DefBlock* block = nullptr;
  const ResourceRead read = ReadResourceFile(path, reader, block);
  // A mission without a goal file ends here with no log line; other read failures are logged
  // below.
  if (read == ResourceRead::kMissing) return;
  if (read != ResourceRead::kOk) {
    LogGeneral("LoadGoals: %s not read: %s\n", path.c_str(), DescribeResourceRead(read, reader).c_str());
    return;
  }
  for (const DefNode* node : block->children) {
    if (!node->IsCommand() || node->KeywordIndex() != defkw::mission_resource::kAddGoal) continue;
    const int32_t index = goals.Add(node->Param(0).CStr());
    // The flag is compared as a number, so 0.5 already marks the goal done, while 0 and -1 leave
    // it open.
    if (node->Param(1).AsFloat() > 0.0f) goals.SetDone(index, 1);
  }
}

}  // namespace kvz
