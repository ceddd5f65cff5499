// Where the per-player economy files (eaiitm, eaipaths, eaipthpl, eaibldpl) live: a save writes
// them to "save\work"; loading reads the copy there first and the mission folder's otherwise.
#pragma once

#include <string>

namespace kvz {

inline constexpr const char* kEconomySaveFolder = "save\\work";

// "save\work" when it holds the file, else the running grid's mission folder (empty without one).
std::string EconomyLoadFolder(const std::string& name);

// Refuses a file being read: the reason (when asked for) is `why`; always false.
inline bool RefuseEconomyFile(std::string* reason, const std::string& why) {
  if (reason != nullptr) *reason = why;
  return false;
}

}  // namespace kvz
