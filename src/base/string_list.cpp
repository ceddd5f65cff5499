// The list of owned strings with optional duplicate suppression and case-insensitive order.
#include "base/string_list.h"

#include <algorithm>

#include "platform/sys.h"

namespace kvz {

StringList::~StringList() { Clear(); }

int32_t StringList::Add(std::string_view text) {
  if (!allowDuplicates_) {
    int32_t found = Find(text);
    if (found >= 0) return found;
  }
  if (sorted_ && !strings_.empty()) {
    // The list is kept in order, so the copy goes straight to a place where the order holds; it
    // lands after the strings equal to it.
    auto at = std::upper_bound(strings_.begin(), strings_.end(), text,
                               [](std::string_view t, const std::string& s) { return platform::StrCmpI(t, s) < 0; });
    at = strings_.insert(at, std::string(text));
    return static_cast<int32_t>(at - strings_.begin());
  }
  strings_.emplace_back(text);
  return static_cast<int32_t>(strings_.size() - 1);
}

int32_t StringList::Find(std::string_view text) const {
  if (sorted_) {
    auto at = std::lower_bound(strings_.begin(), strings_.end(), text, platform::LessI);
    if (at != strings_.end() && platform::EqualsI(*at, text)) return static_cast<int32_t>(at - strings_.begin());
    return -1;
  }
  for (size_t i = 0; i < strings_.size(); ++i) {
    if (platform::EqualsI(strings_[i], text)) return static_cast<int32_t>(i);
  }
  return -1;
}

void StringList::Clear() {
  strings_.clear();
  strings_.shrink_to_fit();
}

int32_t StringList::Sort() {
  if (strings_.size() >= 2) {
    std::sort(strings_.begin(), strings_.end(),
              [](const std::string& a, const std::string& b) { return platform::StrCmpI(a, b) < 0; });
  }
  return GetCount();
}

int32_t StringList::SetSorted(bool on) {
  sorted_ = on;
  return on ? Sort() : 0;
}

}  // namespace kvz
