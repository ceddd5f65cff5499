// Fuzz target of the snd_cache reader: any bytes give either a refusal or exactly their count of
// sound sets and a 32 x 32 cell map, all taken from inside the bytes, which write back as the
// file's leading bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "datakit/mission_writer.h"
#include "mission/mission_resource_files.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  kvz::SoundCache cache;
  if (!kvz::ParseSoundCache(bytes, cache)) {
    Check(size < 2 || size < 2 + 16 * static_cast<size_t>(data[0] | (data[1] << 8)) + 1024);
    return 0;
  }
  Check(cache.cellMap.size() == 1024);
  const size_t used = 2 + 16 * cache.sets.size() + 1024;
  Check(used <= size);
  Check(kvz::datakit::SndCacheBytes(cache.sets, cache.cellMap) == bytes.substr(0, used));
  return 0;
}
