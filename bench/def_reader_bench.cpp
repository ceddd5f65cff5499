// Definition-file parsing speed: a generated saved-isle object file of 10,000 blocks of about
// 20 commands each, tokenised and parsed whole; and the keyword lookup on its own.
#include <benchmark/benchmark.h>

#include <string>

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "datakit/def_writer.h"

namespace {

const std::string& ObjectFile() {
  static const std::string text = kvz::datakit::GeneratedObjectFile(10000, 1);
  return text;
}

void BM_DefReaderParseObjectFile(benchmark::State& state) {
  const std::string& text = ObjectFile();
  kvz::DefReader reader;
  reader.SetObjectGrammar();
  int64_t tokens = 0;
  for (auto _ : state) {
    if (reader.LoadText(text) != 0) state.SkipWithError(reader.GetErrorText());
    tokens += reader.GetTokenCount();
    benchmark::DoNotOptimize(reader.GetBlockCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
  state.counters["file_MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["blocks"] = reader.GetBlockCount();
}
BENCHMARK(BM_DefReaderParseObjectFile)->Unit(benchmark::kMillisecond);

void BM_DefReaderParseAndValidate(benchmark::State& state) {
  const std::string& text = ObjectFile();
  kvz::DefReader reader;
  reader.SetObjectGrammar();
  for (auto _ : state) {
    reader.LoadText(text);
    benchmark::DoNotOptimize(reader.Validate());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DefReaderParseAndValidate)->Unit(benchmark::kMillisecond);

// Walks every block the way a loader does: each of a handful of keywords by rotating search.
void BM_DefReaderFindNextCommand(benchmark::State& state) {
  kvz::DefReader reader;
  reader.SetObjectGrammar();
  reader.LoadText(ObjectFile());
  const int32_t keys[] = {kvz::defkw::object::kPosition, kvz::defkw::object::kHealh, kvz::defkw::object::kName,
                          kvz::defkw::object::kAnimPosition, kvz::defkw::object::kDirection};
  for (auto _ : state) {
    for (int32_t b = 0; b < reader.GetBlockCount(); ++b) {
      kvz::DefBlock* block = reader.GetBlock(b);
      for (int32_t key : keys) benchmark::DoNotOptimize(block->FindNextCommand(key));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * reader.GetBlockCount() * 5);
}
BENCHMARK(BM_DefReaderFindNextCommand)->Unit(benchmark::kMillisecond);

// Keyword lookup in the largest grammar: hits across the table and words that are no keyword.
void BM_DefGrammarClassify(benchmark::State& state) {
  const kvz::DefGrammar& g = kvz::UnitTypeGrammar();
  std::vector<std::string> words;
  for (const auto& row : g.Commands()) words.push_back(row.keyword);
  for (const char* w : {"Tank", "of", "UnitTank", "HeavyGroundUnit", "engine1", "x"}) words.push_back(w);
  int32_t index = 0;
  for (auto _ : state) {
    for (const std::string& w : words) benchmark::DoNotOptimize(g.Classify(w, index));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(words.size()));
}
BENCHMARK(BM_DefGrammarClassify);

}  // namespace
