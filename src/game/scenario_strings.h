// The scenario's named strings: flags that scenario commands set and conditions test, kept in
// the game state's scenario runtime for the whole campaign.
#pragma once

namespace kvz {

// Puts a copy at the head of the list (duplicates allowed). A null or empty string writes
// "SetScenarioString: empty string\n" to the general log and changes nothing.
void SetScenarioString(const char* name);
// True when an entry equals the name exactly (case-sensitive).
bool IsScenarioStringSet(const char* name);

}  // namespace kvz
