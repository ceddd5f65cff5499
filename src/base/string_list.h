// The program's small list of owned text copies: file lists, scenario and mission names, menu
// entries. It can refuse case-insensitive duplicates and keep itself sorted case-insensitively.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvz {

class StringList {
 public:
  StringList() = default;
  virtual ~StringList();

  // Adds a copy and returns its position. With duplicates refused, an existing case-insensitive
  // match is returned instead and nothing is added. In a sorted list the position is where the
  // new copy itself ended up (strings that compare equal have no fixed order).
  int32_t Add(std::string_view text);
  // Position of the first case-insensitive match, or -1.
  int32_t Find(std::string_view text) const;
  int32_t GetCount() const { return static_cast<int32_t>(strings_.size()); }
  // Frees every string; the sorted and duplicate flags stay.
  void Clear();
  // Sorts case-insensitively; returns the count.
  int32_t Sort();
  // Stores the flag; switching it on sorts at once. Returns the count, or 0 when switched off.
  int32_t SetSorted(bool on);
  void SetAllowDuplicates(bool on) { allowDuplicates_ = on; }

  bool IsSorted() const { return sorted_; }
  bool AllowsDuplicates() const { return allowDuplicates_; }

  // Callers read the strings by position.
  const std::string& operator[](int32_t position) const { return strings_[static_cast<size_t>(position)]; }
  const std::vector<std::string>& Strings() const { return strings_; }

 private:
  std::vector<std::string> strings_;
  bool allowDuplicates_ = true;
  bool sorted_ = false;
};

}  // namespace kvz
