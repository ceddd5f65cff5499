// Speed of the text database: look-ups by key and by index over 20,000 entries, and the loading
// of 2 MB of text from memory and from a file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/packed_file_system.h"
#include "base/text_database.h"
#include "datakit/text_writer.h"
#include "platform/sys.h"

namespace kvz {
namespace {

constexpr int kEntries = 20000;

// Keys shaped like the game's: a few prefixes, names of several lengths, a few suffixes.
std::string KeyOf(int i) {
  static const char* const kPrefixes[] = {"hud_", "menu_", "unit_", "bld_", "tip_", "msg_", "brief_", "obj_"};
  static const char* const kSuffixes[] = {"", "_name", "_desc", "_tooltip"};
  std::string key = kPrefixes[i % 8];
  key += std::to_string(i * 37 % 100003);
  key += kSuffixes[(i / 8) % 4];
  return key;
}

// The same number of keys all of one length and first letter: they share 128 of the buckets.
std::string SameShapeKeyOf(int i) {
  char key[32];
  std::snprintf(key, sizeof key, "hud_label_%05d", i);
  return key;
}

using KeyMaker = std::string (*)(int);

TextDatabase& FilledDatabase(KeyMaker make) {
  static TextDatabase* dbs[2] = {};
  TextDatabase*& db = dbs[make == KeyOf ? 0 : 1];
  if (!db) {
    db = new TextDatabase;
    for (int i = 0; i < kEntries; ++i) db->Set(make(i), "Text of label " + std::to_string(i));
  }
  return *db;
}

// Keys in a scattered order and mixed case, as callers write them.
std::vector<std::string> LookupKeys(KeyMaker make) {
  std::vector<std::string> keys;
  platform::SRand(3);
  for (int i = 0; i < 4096; ++i) {
    std::string k = make((platform::Rand() * 7 + i) % kEntries);
    if (i % 2) k[0] = platform::ToUpperAscii(k[0]);
    keys.push_back(k);
  }
  return keys;
}

void BM_GetByKey(benchmark::State& state) {
  KeyMaker make = state.range(0) ? SameShapeKeyOf : KeyOf;
  TextDatabase& db = FilledDatabase(make);
  std::vector<std::string> keys = LookupKeys(make);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(db.Get(keys[i++ & 4095]));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) ? "keys of one shape" : "mixed keys");
}
BENCHMARK(BM_GetByKey)->Arg(0)->Arg(1);

void BM_GetIndex(benchmark::State& state) {
  TextDatabase& db = FilledDatabase(KeyOf);
  std::vector<std::string> keys = LookupKeys(KeyOf);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(db.GetIndex(keys[i++ & 4095]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetIndex);

void BM_GetByIndex(benchmark::State& state) {
  TextDatabase& db = FilledDatabase(KeyOf);
  int32_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(db.GetByIndex(i));
    i = (i + 7919) % kEntries;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetByIndex);

// About 2 MB in the shape of the game's text files: short labels, tooltips of a few lines, some
// stamped entries, CRLF line ends.
std::string TwoMegabytes() {
  datakit::TextFileWriter writer;
  for (int i = 0; writer.size() < 2u << 20; ++i) {
    std::string body = "Label " + std::to_string(i);
    if (i % 4 == 0) {
      body += "\n{c:ffcc00}Costs:{c} 120 iron, 40 steel.\nBuilds light ground units on a free tile beside it.";
    }
    if (i % 3 == 0) {
      writer.Add(KeyOf(i), body, datakit::TextFileStamp{1 + i % 28, 1 + i % 12, 2000, i % 24, i % 60});
    } else {
      writer.Add(KeyOf(i), body);
    }
  }
  return writer.str();
}

void BM_LoadText2MB(benchmark::State& state) {
  std::string file = TwoMegabytes();
  TextDatabase db;
  for (auto _ : state) {
    db.Clear();
    db.LoadText(file, 0);
    benchmark::DoNotOptimize(db.GetCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
  state.counters["entries"] = db.GetCount();
}
BENCHMARK(BM_LoadText2MB)->Unit(benchmark::kMillisecond);

// The same 2 MB read from a loose file through the file system, as start-up loads it.
void BM_LoadFile2MB(benchmark::State& state) {
  std::string folder = (std::filesystem::temp_directory_path() / "kvz-bench-XXXXXX").string();
  if (!::mkdtemp(folder.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::string file = TwoMegabytes();
  datakit::TextFileWriter writer;
  writer.Raw(file);
  writer.WriteTo(folder, "data\\texts\\big.eng");
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  TextDatabase db;
  for (auto _ : state) {
    db.Clear();
    benchmark::DoNotOptimize(db.LoadFile("data\\texts\\big.eng"));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
  state.counters["entries"] = db.GetCount();
  std::filesystem::current_path(previous);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_LoadFile2MB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kvz
