// Speed of the packed archive: block unpacking against zlib's inflate of the same bytes, reads of
// archived files against the same files loose on disk, and mounting a large archive.
// Targets: unpacking in blocks of 4 and 16 KB at least twice as fast as inflate (counter ratio of
// BM_UnpackBlocksVsInflate); the stored archive's files read at least twice as fast as the loose
// ones (counter ratio of BM_StoredArchiveVsLooseFiles).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/archive_unpacker.h"
#include "base/packed_file_system.h"
#include "datakit/archive_writer.h"
#include "datakit/datakit.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class BenchDir {
 public:
  BenchDir() {
    std::string pattern = (fs::temp_directory_path() / "kvz-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~BenchDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class Chdir {
 public:
  explicit Chdir(const std::string& to) : previous_(fs::current_path()) { fs::current_path(to); }
  ~Chdir() {
    std::error_code ec;
    fs::current_path(previous_, ec);
  }

 private:
  fs::path previous_;
};

// Bytes shaped like the game's data: definition text, vertex arrays, picture rows and some noise.
std::string GameLikeData(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s;
  char line[160];
  while (s.size() < size) {
    const unsigned kind = rng() % 10;
    if (kind < 5) {
      for (int i = 0; i < 8; ++i) {
        std::snprintf(line, sizeof line,
                      "object unit_%u of UnitTank\n{\n  health %u;\n  armour 0x%08x;\n  speed %f;\n}\n",
                      static_cast<unsigned>(rng() % 500), static_cast<unsigned>(rng() % 1000),
                      static_cast<unsigned>(rng() % 64), static_cast<double>(rng() % 10000) / 100.0);
        s += line;
      }
    } else if (kind < 8) {
      const float base = static_cast<float>(rng() % 100);
      for (int v = 0; v < 128; ++v) {
        const float t = static_cast<float>(v);
        const float xyz[3] = {base + std::sin(t * 0.1f) * 10.0f, std::cos(t * 0.07f) * 3.0f, t * 0.5f};
        s.append(reinterpret_cast<const char*>(xyz), sizeof xyz);
      }
    } else if (kind < 9) {
      uint8_t r = static_cast<uint8_t>(rng()), g = static_cast<uint8_t>(rng()), b = static_cast<uint8_t>(rng());
      for (int x = 0; x < 256; ++x) {
        if (rng() % 16 == 0) r = static_cast<uint8_t>(r + 1);
        s.push_back(static_cast<char>(b));
        s.push_back(static_cast<char>(g));
        s.push_back(static_cast<char>(r));
      }
    } else {
      for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(rng()));
    }
  }
  s.resize(size);
  return s;
}

std::string ZlibCompress(const std::string& data) {
  uLongf n = compressBound(data.size());
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()), data.size(),
            Z_DEFAULT_COMPRESSION);
  out.resize(n);
  return out;
}

bool ZlibInflate(const std::string& packed, std::string& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int r = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  return r == Z_STREAM_END;
}

void ReportPair(benchmark::State& state, double bytes, double oursSeconds, double theirsSeconds, const char* ours,
                const char* theirs) {
  const double oursRate = bytes / oursSeconds / 1e6;
  const double theirsRate = bytes / theirsSeconds / 1e6;
  state.counters[std::string(ours) + "_MBps"] = oursRate;
  state.counters[std::string(theirs) + "_MBps"] = theirsRate;
  state.counters["ratio"] = oursRate / theirsRate;
}

// In memory: every block of a 4 MB file unpacked, against one inflate of the whole file.
void BM_UnpackBlocksVsInflate(benchmark::State& state) {
  const uint32_t blockSize = static_cast<uint32_t>(state.range(0));
  const std::string data = GameLikeData(4u << 20, 1);
  std::vector<std::string> blocks;
  size_t packedBytes = 0;
  for (size_t k = 0; k < data.size(); k += blockSize) {
    blocks.push_back(kvz::datakit::PackBlock(std::string_view(data).substr(k, blockSize)));
    packedBytes += blocks.back().size();
  }
  const std::string z = ZlibCompress(data);
  std::string out(data.size(), '\0'), zout(data.size(), '\0');
  kvz::ArchiveUnpacker unpacker;
  double oursSeconds = 0, zlibSeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    uint8_t* dst = reinterpret_cast<uint8_t*>(out.data());
    for (size_t k = 0; k < blocks.size(); ++k) {
      const std::string& b = blocks[k];
      unpacker.Decode(dst + k * blockSize, blockSize, reinterpret_cast<const uint8_t*>(b.data()),
                      static_cast<uint32_t>(b.size()));
    }
    const auto t1 = Clock::now();
    ZlibInflate(z, zout);
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(zout.data());
    oursSeconds += std::chrono::duration<double>(t1 - t0).count();
    zlibSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  if (out != data || zout != data) state.SkipWithError("round trip failed");
  ReportPair(state, static_cast<double>(data.size()) * static_cast<double>(state.iterations()), oursSeconds, zlibSeconds,
             "unpack", "inflate");
  state.counters["packed_pct"] = 100.0 * static_cast<double>(packedBytes) / static_cast<double>(data.size());
  state.counters["zlib_pct"] = 100.0 * static_cast<double>(z.size()) / static_cast<double>(data.size());
}
BENCHMARK(BM_UnpackBlocksVsInflate)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);

// Through the file system: a packed file read whole from an archive on disk, against reading the
// zlib stream of the same bytes from disk and inflating it.
void BM_ReadPackedFileVsInflate(benchmark::State& state) {
  const uint16_t method = static_cast<uint16_t>(state.range(0));
  BenchDir dir;
  const std::string data = GameLikeData(4u << 20, 2);
  kvz::datakit::ArchiveWriter writer;
  kvz::datakit::ArchiveFileOptions options;
  options.method = method;
  writer.AddFile("data\\big.bin", data, options);
  const std::string archive = dir.path() + "/system.fs";
  const std::string zfile = dir.path() + "/big.z";
  writer.Write(archive);
  kvz::datakit::WriteGameFile(dir.path(), "big.z", ZlibCompress(data));
  kvz::PackedFileSystem files;
  {
    Chdir cd(dir.path());
    if (files.Mount(archive, 0) != 1) state.SkipWithError("mount failed");
  }
  std::string out(data.size(), '\0'), zout(data.size(), '\0'), zin;
  double oursSeconds = 0, zlibSeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const int32_t id = files.Open("data\\big.bin", 0);
    files.Read(id, out.data(), static_cast<uint32_t>(out.size()));
    files.Close(id);
    const auto t1 = Clock::now();
    kvz::platform::ReadWholeFile(zfile, zin);
    ZlibInflate(zin, zout);
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(out.data());
    oursSeconds += std::chrono::duration<double>(t1 - t0).count();
    zlibSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  if (out != data || zout != data) state.SkipWithError("round trip failed");
  ReportPair(state, static_cast<double>(data.size()) * static_cast<double>(state.iterations()), oursSeconds, zlibSeconds,
             "archive", "zlib_file");
}
BENCHMARK(BM_ReadPackedFileVsInflate)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// Every file of a stored archive (1,000 files of 1..20 KB in 20 folders) opened, read and closed,
// against the same files loose on disk read through the same calls.
void BM_StoredArchiveVsLooseFiles(benchmark::State& state) {
  BenchDir dir;
  const std::string archiveDir = dir.path() + "/archive", looseDir = dir.path() + "/loose";
  fs::create_directories(archiveDir);
  std::mt19937 rng(3);
  kvz::datakit::ArchiveWriter writer;
  std::vector<std::string> names;
  size_t total = 0;
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "data\\folder" + std::to_string(i % 20) + "\\file" + std::to_string(i) + ".dat";
    const std::string data = GameLikeData(1024 + rng() % (19 * 1024), static_cast<uint32_t>(i));
    writer.AddFile(name, data);
    kvz::datakit::WriteGameFile(looseDir, name, data);
    names.push_back(name);
    total += data.size();
  }
  writer.Write(archiveDir + "/system.fs");
  kvz::PackedFileSystem archived, loose;
  {
    Chdir cd(archiveDir);
    if (archived.Mount(archiveDir + "/system.fs", 0) != 1) state.SkipWithError("mount failed");
  }
  Chdir cd(looseDir);
  std::vector<char> buffer(20 * 1024);
  auto readAll = [&](kvz::PackedFileSystem& files) {
    size_t got = 0;
    for (const std::string& name : names) {
      const int32_t id = files.Open(name, 0);
      const int32_t size = files.GetSize(id);
      const int32_t n = files.Read(id, buffer.data(), static_cast<uint32_t>(size));
      files.Close(id);
      got += n > 0 ? static_cast<size_t>(n) : 0;
    }
    return got;
  };
  if (readAll(archived) != total || readAll(loose) != total) state.SkipWithError("short reads");
  double oursSeconds = 0, looseSeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(readAll(archived));
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(readAll(loose));
    const auto t2 = Clock::now();
    oursSeconds += std::chrono::duration<double>(t1 - t0).count();
    looseSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  ReportPair(state, static_cast<double>(total) * static_cast<double>(state.iterations()), oursSeconds, looseSeconds,
             "archive", "loose");
}
BENCHMARK(BM_StoredArchiveVsLooseFiles)->Unit(benchmark::kMillisecond);

// Mounting an archive of 20,000 files in 200 folders (no loose files present).
void BM_MountLargeArchive(benchmark::State& state) {
  BenchDir dir;
  kvz::datakit::ArchiveWriter writer;
  for (int i = 0; i < 20000; ++i) {
    writer.AddFile("data\\units\\folder" + std::to_string(i % 200) + "\\file_" + std::to_string(i) + ".def", "x");
  }
  const std::string archive = dir.path() + "/system.fs";
  writer.Write(archive);
  Chdir cd(dir.path());
  for (auto _ : state) {
    kvz::PackedFileSystem files;
    if (files.Mount(archive, 0) != 1) state.SkipWithError("mount failed");
    benchmark::DoNotOptimize(files.Directories().size());
  }
  state.counters["files_per_s"] =
      benchmark::Counter(20000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MountLargeArchive)->Unit(benchmark::kMillisecond);

// 100-byte sequential reads of a 1 MB packed file: every read but one per block is served from
// the stream's buffer.
void BM_SmallSequentialReads(benchmark::State& state) {
  BenchDir dir;
  const std::string data = GameLikeData(1u << 20, 4);
  kvz::datakit::ArchiveWriter writer;
  kvz::datakit::ArchiveFileOptions options;
  options.method = kvz::datakit::kMethodBlocks4K;
  writer.AddFile("big.bin", data, options);
  const std::string archive = dir.path() + "/system.fs";
  writer.Write(archive);
  Chdir cd(dir.path());
  kvz::PackedFileSystem files;
  if (files.Mount(archive, 0) != 1) state.SkipWithError("mount failed");
  char buf[100];
  for (auto _ : state) {
    const int32_t id = files.Open("big.bin", 0);
    while (files.Read(id, buf, sizeof buf) > 0) benchmark::DoNotOptimize(buf);
    files.Close(id);
  }
  state.SetBytesProcessed(static_cast<int64_t>(data.size()) * state.iterations());
}
BENCHMARK(BM_SmallSequentialReads)->Unit(benchmark::kMillisecond);

}  // namespace
