// Archive block unpacker: byte-exact cases, a plain ring decoder as the reference for random
// input, the destination bound, and round trips through the datakit packer.
#include "base/archive_unpacker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "datakit/archive_writer.h"

namespace kvz {
namespace {

using Bytes = std::vector<uint8_t>;

// The unpacker written the plain way: a 4096-byte ring, one byte at a time. The whole ring
// starts as spaces, so a block never sees anything from an earlier one.
struct Reference {
  Bytes out;
  bool overflowed = false;
};

Reference ReferenceDecode(const Bytes& in, size_t room) {
  Reference r;
  uint8_t ring[4096];
  std::memset(ring, 0x20, sizeof ring);
  size_t w = 4078, i = 0;
  unsigned flags = 0;
  int bits = 0;
  for (;;) {
    if (bits == 0) {
      if (i >= in.size()) break;
      flags = in[i++];
      bits = 8;
    }
    const bool literal = flags & 1;
    flags >>= 1;
    --bits;
    if (literal) {
      if (i >= in.size()) break;
      if (r.out.size() >= room) {
        r.overflowed = true;
        break;
      }
      const uint8_t c = in[i++];
      r.out.push_back(c ^ 0xD3);
      ring[w] = c;
      w = (w + 1) & 0xFFF;
      continue;
    }
    if (in.size() - i < 2) break;
    const unsigned p = in[i] | ((in[i + 1] & 0xF0u) << 4);
    const unsigned len = (in[i + 1] & 0x0Fu) + 3;
    i += 2;
    for (unsigned k = 0; k < len; ++k) {
      if (r.out.size() >= room) {
        r.overflowed = true;
        return r;
      }
      const uint8_t c = ring[(p + k) & 0xFFF];
      r.out.push_back(c ^ 0xD3);
      ring[w] = c;
      w = (w + 1) & 0xFFF;
    }
  }
  return r;
}

// Decodes into a buffer of `room` bytes followed by guard bytes that must stay untouched.
Bytes Decode(ArchiveUnpacker& u, const Bytes& in, size_t room, bool* overflowed = nullptr) {
  constexpr size_t kGuard = 64;
  Bytes buffer(room + kGuard, 0xA5);
  const uint32_t n = u.Decode(buffer.data(), static_cast<uint32_t>(room), in.data(), static_cast<uint32_t>(in.size()));
  for (size_t k = room; k < buffer.size(); ++k) {
    EXPECT_EQ(buffer[k], 0xA5) << "written past the destination at " << k;
  }
  EXPECT_LE(n, room);
  if (overflowed) *overflowed = u.Overflowed();
  buffer.resize(n);
  return buffer;
}

Bytes Scrambled(std::string_view text) {
  Bytes out;
  for (char c : text) out.push_back(static_cast<uint8_t>(c) ^ 0xD3);
  return out;
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct ByteCase {
  const char* what;
  Bytes in;
  Bytes expected;
};

TEST(ArchiveUnpacker, ByteCases) {
  const ByteCase cases[] = {
      {"empty input", {}, {}},
      {"three literals", {0xFF, 'a', 'b', 'c'}, {0xB2, 0xB1, 0xB0}},
      // The literals sit at ring positions 4078..4080: a match there repeats them.
      {"literals land at 4078", {0x07, 'a', 'b', 'c', 0xEE, 0xF0}, Scrambled("abcabc")},
      {"overlapping match repeats a pattern", {0x03, 'a', 'b', 0xEE, 0xF3}, Scrambled("abababab")},
      {"unwritten ring positions are spaces", {0x00, 0x00, 0x00}, {0xF3, 0xF3, 0xF3}},
      {"unwritten tail of the ring is spaces too", {0x00, 0xF0, 0xFF}, Bytes(18, 0xF3)},
      {"flag byte announces more items than the input holds", {0xFF, 'x', 'y'}, Scrambled("xy")},
      {"match cut after its first byte", {0x01, 'a', 0xEE}, Scrambled("a")},
      {"lone flag byte", {0x00}, {}},
      {"match into the unwritten end of the ring",
       {0x0F, 'w', 'x', 'y', 'z', 0xFC, 0xF1},  // position 4092, length 4
       Cat(Scrambled("wxyz"), Bytes(4, 0xF3))},
  };
  ArchiveUnpacker u;
  for (const ByteCase& c : cases) {
    bool overflowed = true;
    Bytes out = Decode(u, c.in, 4096, &overflowed);
    EXPECT_EQ(out, c.expected) << c.what;
    EXPECT_FALSE(overflowed) << c.what;
  }
}

TEST(ArchiveUnpacker, BlocksUnpackIndependently) {
  ArchiveUnpacker u;
  // The first block writes letters over the whole ring; the second reads ring positions it never
  // wrote and must still see spaces.
  Bytes first;
  for (int g = 0; g < 600; ++g) {
    first.push_back(0xFF);
    for (int k = 0; k < 8; ++k) first.push_back(static_cast<uint8_t>('a' + k));
  }
  const Bytes second = {0x00, 0x10, 0x00};  // position 16, length 3
  Decode(u, first, 8192);
  EXPECT_EQ(Decode(u, second, 4096), Bytes(3, 0xF3));
}

TEST(ArchiveUnpacker, NeverWritesPastTheDestination) {
  // Every match is 18 bytes: the block wants far more room than it is given.
  Bytes in;
  for (int g = 0; g < 64; ++g) {
    in.push_back(0x01);
    in.push_back('q');
    for (int k = 0; k < 7; ++k) {
      in.push_back(0xEE);
      in.push_back(0xFF);
    }
  }
  ArchiveUnpacker u;
  for (size_t room : {size_t{0}, size_t{1}, size_t{2}, size_t{17}, size_t{18}, size_t{19}, size_t{150},
                      size_t{151}, size_t{4095}, size_t{4096}}) {
    bool overflowed = false;
    Bytes out = Decode(u, in, room, &overflowed);
    const Reference ref = ReferenceDecode(in, room);
    EXPECT_EQ(out.size(), room) << room;
    EXPECT_TRUE(overflowed) << room;
    EXPECT_EQ(out, ref.out) << room;
  }
}

TEST(ArchiveUnpacker, ExactFitIsNotAnOverflow) {
  const Bytes in = {0x07, 'a', 'b', 'c', 0xEE, 0xF0};  // six bytes
  ArchiveUnpacker u;
  bool overflowed = true;
  EXPECT_EQ(Decode(u, in, 6, &overflowed).size(), 6u);
  EXPECT_FALSE(overflowed);
  EXPECT_EQ(Decode(u, in, 5, &overflowed).size(), 5u);
  EXPECT_TRUE(overflowed);
}

TEST(ArchiveUnpacker, MatchesThePlainRingDecoderOnRandomInput) {
  std::mt19937 rng(1234);
  ArchiveUnpacker u;
  for (int round = 0; round < 3000; ++round) {
    // Random streams with a bias that makes long runs of matches, literals and short distances.
    const size_t length = rng() % 3000;
    Bytes in(length);
    const int style = round % 4;
    for (size_t k = 0; k < length; ++k) {
      uint8_t b = static_cast<uint8_t>(rng());
      if (style == 1 && k % 9 == 0) b = 0;                                  // mostly matches
      if (style == 2 && k % 3 == 2) b = static_cast<uint8_t>(0xE0 | (b & 0x0F));  // near the write position
      in[k] = b;
    }
    const size_t room = round % 5 == 0 ? rng() % 5000 : (round % 2 ? 4096 : 16384);
    bool overflowed = false;
    Bytes out = Decode(u, in, room, &overflowed);
    const Reference ref = ReferenceDecode(in, room);
    ASSERT_EQ(out, ref.out) << "round " << round;
    ASSERT_EQ(overflowed, ref.overflowed) << "round " << round;
  }
}

std::string SampleData(size_t size, uint32_t seed, int kind) {
  std::mt19937 rng(seed);
  std::string s;
  static const char* const kWords[] = {"object ", "weapon ", "0x0040 ", "12.5 ", "{\n", "}\n", "health ", "  "};
  while (s.size() < size) {
    switch (kind) {
      case 0: s.push_back(static_cast<char>(rng())); break;                  // noise
      case 1: s += kWords[rng() % 8]; break;                                 // text
      case 2: s.append(1 + rng() % 40, static_cast<char>("a \xF3\x20"[rng() % 4])); break;  // runs
      default: s.push_back(static_cast<char>(0x20 ^ 0xD3)); break;          // packs against the fill
    }
  }
  s.resize(size);
  return s;
}

TEST(ArchiveUnpacker, RoundTripsThePacker) {
  ArchiveUnpacker u;
  for (int kind = 0; kind < 4; ++kind) {
    for (size_t size : {size_t{0}, size_t{1}, size_t{3}, size_t{18}, size_t{19}, size_t{4095}, size_t{4096},
                        size_t{16384}}) {
      for (bool literalOnly : {false, true}) {
        const std::string data = SampleData(size, static_cast<uint32_t>(kind * 100 + size), kind);
        const std::string packed = datakit::PackBlock(data, literalOnly);
        const Bytes in(packed.begin(), packed.end());
        bool overflowed = true;
        const Bytes out = Decode(u, in, size, &overflowed);
        ASSERT_EQ(std::string(out.begin(), out.end()), data) << kind << " " << size << " " << literalOnly;
        EXPECT_FALSE(overflowed);
        if (!literalOnly && kind >= 1 && size >= 4096) {
          EXPECT_LT(packed.size(), size / 2) << kind;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kvz
