// Definition-file parsing speed: a generated saved-isle object file of 10,000 blocks of about
// 20 commands each, tokenised and parsed whole, its parameters read, and the reader's memory;
// and the keyword lookup on its own.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/def_grammars.h"
#include "base/def_reader.h"
#include "datakit/def_writer.h"
#include "heap_count.h"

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

// The reader's memory for a file read through the file system, in bytes per byte of the file:
// the most it held while reading and parsing, and what it keeps for the tree. Files: 0 the saved
// object file above, 1 a file of comments, 2 a file of long names (what a file of few tokens
// costs). Target: at most 1.1 bytes a byte held and at the peak for the comments, 1.2 for the
// long names, and at most 2 bytes a byte held and at the peak for the object file (its text,
// nodes and parameters of 4 bytes each are the tree the loaders walk; nothing is grown by
// doubling).
void BM_DefReaderMemory(benchmark::State& state) {
  std::string text;
  switch (state.range(0)) {
    case 0: text = ObjectFile(); break;
    case 1:
      for (int i = 0; i < 200000; ++i) text += "# a comment of a line, which the reader skips\n";
      text += "object \"tank\" { }\n";
      break;
    default:
      for (int i = 0; i < 32000; ++i) text += "object \"" + std::string(240, 'x') + "\" { }\n";
      break;
  }
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kvz_def_memory_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "file.def").string();
  std::ofstream(path, std::ios::binary) << text;
  double peak = 0.0, held = 0.0;
  for (auto _ : state) {
    const long before = kvz::bench::HeapLiveBytes();
    kvz::bench::ResetHeapPeak();
    kvz::DefReader reader;
    reader.SetObjectGrammar();
    const int loaded = reader.Load(path);
    held = static_cast<double>(kvz::bench::HeapLiveBytes() - before) / static_cast<double>(text.size());
    peak = static_cast<double>(kvz::bench::HeapPeakBytes() - before) / static_cast<double>(text.size());
    if (loaded != 0) state.SkipWithError(reader.GetErrorText());
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  state.counters["peak_bytes_per_byte"] = peak;
  state.counters["held_bytes_per_byte"] = held;
  state.counters["file_MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_DefReaderMemory)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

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

// Reads every parameter of every block and command once, as the loaders do after a parse: the
// cost of handing out the parameters as tokens (texts, numbers and their places).
void BM_DefReaderReadEveryParam(benchmark::State& state) {
  kvz::DefReader reader;
  reader.SetObjectGrammar();
  reader.LoadText(ObjectFile());
  int64_t params = 0;
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int32_t b = 0; b < reader.GetBlockCount(); ++b) {
      const kvz::DefBlock* block = reader.GetBlock(b);
      for (int32_t i = 0; i < block->paramCount; ++i) {
        const kvz::DefToken t = block->Param(i);
        sum += t.bits + t.length + t.offset;
      }
      for (const kvz::DefNode* child : block->children) {
        for (int32_t i = 0; i < child->paramCount; ++i) {
          const kvz::DefToken t = child->Param(i);
          sum += t.bits + t.length + t.offset;
        }
        params += child->paramCount;
      }
      params += block->paramCount;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(params);
}
BENCHMARK(BM_DefReaderReadEveryParam)->Unit(benchmark::kMillisecond);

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
