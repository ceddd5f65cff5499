// Fuzz target of the game message codecs: arbitrary bytes as one received game message (without
// its SafeID). What the per-type rule lets in is written again by its type's writer, within the
// longest game message, and the written message reads back and writes to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/game_messages.h"

namespace {

constexpr int kCapacity = 6;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string why;
  std::vector<uint8_t> once;
  const bool accepted = kvz::RewriteGameMessage(data, size, kCapacity, once, why);
  if (accepted != kvz::CheckGameMessage(data, size, kCapacity, why)) std::abort();
  if (!accepted) {
    if (why.empty()) std::abort();
    return 0;
  }
  if (size < 2 || size > kvz::kMaxGameMessage) std::abort();
  if (once.empty() || once.size() > kvz::kMaxGameMessage || once[0] != data[0]) std::abort();
  // Fixed layouts keep their length; the chat text may end early at a zero byte.
  if (data[0] != kvz::KVMSG_Chat && once.size() != size) std::abort();
  std::vector<uint8_t> twice;
  if (!kvz::RewriteGameMessage(once.data(), once.size(), kCapacity, twice, why)) std::abort();
  if (twice != once) std::abort();
  return 0;
}
