// Fuzz target of the text-file parser: any bytes load without a fault, every stored entry can be
// found again by its key and index, and writing the entries out and loading them again gives
// the same texts and stamps. (A text can hold a word that reads as a marker when a control byte
// split it in the input; such entries cannot be written back and are left out.)
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_database.h"
#include "datakit/text_writer.h"
#include "platform/sys.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kvz::TextDatabase;
  using kvz::TextEntry;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  TextDatabase db;
  db.LoadText(text, 0);

  kvz::datakit::TextFileWriter writer(size % 2 ? kvz::datakit::TextLineEnd::kLf : kvz::datakit::TextLineEnd::kCrLf);
  std::vector<const TextEntry*> written;
  for (int32_t i = 0; i < db.GetCount(); ++i) {
    const TextEntry* e = db.EntryAt(i);
    Check(e && e->index == i && e->sourceFile == 0);
    Check(!e->key.empty() && !e->text.empty());
    Check(static_cast<unsigned char>(e->text.back()) > 32);
    Check(db.Find(e->key) == e && db.GetIndex(e->key) == i);
    Check(db.GetByIndex(i) == e->text.c_str());
    int h = TextDatabase::Hash(e->key);
    Check(h >= 0 && h < TextDatabase::kBucketCount);
    Check(kvz::datakit::IsStorableTextKey(e->key));
    if (!kvz::datakit::IsStorableText(e->text)) continue;
    kvz::datakit::TextFileEntry out{e->key, e->text, std::nullopt};
    if (e->stamp != 0) {
      uint32_t s = e->stamp;
      out.stamp = kvz::datakit::TextFileStamp{static_cast<int>((s >> 11) & 31), static_cast<int>((s >> 16) & 15),
                                             static_cast<int>(s >> 20), static_cast<int>((s >> 6) & 31),
                                             static_cast<int>(s & 63)};
    }
    writer.Add(out);
    written.push_back(e);
  }
  Check(std::string_view(db.GetByIndex(-1)) == kvz::kMissingText);
  Check(std::string_view(db.GetByIndex(db.GetCount())) == kvz::kMissingText);

  TextDatabase again;
  again.LoadText(writer.str(), 1);
  Check(again.GetCount() == static_cast<int32_t>(written.size()));
  for (int32_t i = 0; i < again.GetCount(); ++i) {
    const TextEntry* a = written[static_cast<size_t>(i)];
    const TextEntry* b = again.EntryAt(i);
    Check(kvz::platform::EqualsI(a->key, b->key));
    Check(a->text == b->text);
    Check(a->stamp == b->stamp);
  }
  return 0;
}
