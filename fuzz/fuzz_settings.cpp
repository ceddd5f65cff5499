// Fuzz target of the settings-file parser: any bytes parse (malformed lines skipped) or are
// refused as too large without a fault, and whatever parses is written back to a text that
// parses to the same settings without a skipped line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings.h"
#include "platform/sys.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvz::platform;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  SettingsDocument doc;
  std::vector<std::string> skipped;
  if (!ParseSettingsText(text, doc, &skipped)) {
    Check(doc.keys.empty() && !skipped.empty());
    return 0;
  }
  for (size_t i = 0; i < doc.keys.size(); ++i) {
    const SettingsKeyData& key = doc.keys[i];
    Check(!key.path.empty());
    Check(doc.FindKey(key.path) == &key);  // no key twice
    for (const SettingsValue& v : key.values) {
      Check(v.type == kSettingDword || v.type == kSettingString);
      Check(SettingsDocument::FindValue(key, v.name) == &v);  // no name twice
    }
  }
  std::string written = FormatSettingsText(doc);
  SettingsDocument again;
  skipped.clear();
  Check(ParseSettingsText(written, again, &skipped));
  Check(skipped.empty());
  Check(FormatSettingsText(again) == written);
  Check(again.keys.size() == doc.keys.size());
  for (size_t i = 0; i < doc.keys.size(); ++i) {
    Check(again.keys[i].path == doc.keys[i].path);
    Check(again.keys[i].values.size() == doc.keys[i].values.size());
    for (size_t j = 0; j < doc.keys[i].values.size(); ++j) {
      const SettingsValue& a = doc.keys[i].values[j];
      const SettingsValue& b = again.keys[i].values[j];
      Check(a.name == b.name && a.type == b.type && a.number == b.number && a.text == b.text);
    }
  }
  return 0;
}
