// The texts the game message list (the lines at the top left of a mission) holds now, oldest
// first: what the player reads there.
#pragma once

#include <string>
#include <vector>

#include "ui/message_list.h"

namespace kvz::test {

inline std::vector<std::string> GameMessageLines() {
  std::vector<std::string> lines;
  const MessageList& list = GameMessages();
  for (int i = 0; i < list.Count(); ++i) {
    if (list.Line(i).text) lines.push_back(*list.Line(i).text);
  }
  return lines;
}

}  // namespace kvz::test
