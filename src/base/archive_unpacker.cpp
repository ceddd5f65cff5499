// LZSS block unpacker of the packed archive. The ring of the classic scheme is never stored:
// output byte o of a block sits at ring position (4078 + o) & 0xFFF, so a match's ring position
// turns into a distance back into the output, and positions not yet written this block hold the
// fill byte. That lets whole matches be copied with a few wide moves.
#include "base/archive_unpacker.h"

#include <cstddef>
#include <cstring>

namespace kvz {

namespace {

constexpr uint8_t kKey = ArchiveUnpacker::kScrambleKey;
constexpr uint8_t kFillOut = ArchiveUnpacker::kRingFill ^ ArchiveUnpacker::kScrambleKey;
constexpr uint64_t kKey8 = 0x0101010101010101ull * kKey;
// Output room that lets a whole group of eight items run without checks: seven maximal matches
// plus the widest over-copy of the eighth item (a match's 24 bytes).
constexpr ptrdiff_t kFastRoom = 7 * ArchiveUnpacker::kMaxMatch + 24;
// Input that a whole group can take without checks: its items use at most 16 bytes, and a run of
// literals reads 8 bytes wherever it starts among them.
constexpr ptrdiff_t kFastInput = 24;

// How far back in this block's output the ring position `p` lies when `n` bytes are written.
inline size_t Distance(size_t n, unsigned p) {
  size_t d = (ArchiveUnpacker::kRingStart + n - p) & (ArchiveUnpacker::kRingSize - 1);
  return d == 0 ? ArchiveUnpacker::kRingSize : d;
}

// A match whose source may start before the block (ring fill) or overlap its own output.
inline void CopyChecked(const uint8_t* block, uint8_t* op, size_t n, size_t d, unsigned len) {
  for (unsigned k = 0; k < len; ++k) {
    ptrdiff_t from = static_cast<ptrdiff_t>(n + k) - static_cast<ptrdiff_t>(d);
    op[k] = from < 0 ? kFillOut : block[from];
  }
}

inline void Copy8(uint8_t* to, const uint8_t* from) {
  uint64_t v;
  std::memcpy(&v, from, 8);
  std::memcpy(to, &v, 8);
}

// A match whose source lies inside this block. May write up to 24 bytes (room is guaranteed by
// the caller); bytes past `len` are overwritten by the items that follow.
inline void CopyFast(uint8_t* op, size_t d, unsigned len) {
  const uint8_t* src = op - d;
  if (d >= 8) {
    // Each move reads only bytes written before it: eight at a time is safe from 8 back.
    Copy8(op, src);
    Copy8(op + 8, src + 8);
    if (len > 16) Copy8(op + 16, src + 16);
  } else if (d == 1) {
    std::memset(op, src[0], len);
  } else {
    for (unsigned k = 0; k < len; ++k) op[k] = src[k];
  }
}

// Eight literals unscrambled in one move; only the first `count` of them count.
inline void Literals8(uint8_t* op, const uint8_t* ip) {
  uint64_t v;
  std::memcpy(&v, ip, 8);
  v ^= kKey8;
  std::memcpy(op, &v, 8);
}

}  // namespace

uint32_t ArchiveUnpacker::Decode(uint8_t* destination, uint32_t destinationSize, const uint8_t* packed,
                                 uint32_t packedLength) {
  overflowed_ = false;
  const uint8_t* ip = packed;
  const uint8_t* const iend = packed + packedLength;
  uint8_t* op = destination;
  uint8_t* const oend = destination + destinationSize;

  while (ip < iend) {
    unsigned flags = *ip++;
    if (iend - ip >= kFastInput && oend - op >= kFastRoom) {
      // A group is a run of literals (the flag's low one bits), a match, and so on: each run is
      // moved eight bytes at once, and only the runs' ends are branched on.
      int left = 8;
      for (;;) {
        const int run = __builtin_ctz(~flags);  // bit 8 and up are clear: at most 8
        if (run >= left) {
          Literals8(op, ip);
          ip += left;
          op += left;
          break;
        }
        Literals8(op, ip);
        ip += run;
        op += run;
        const unsigned p = ip[0] | ((ip[1] & 0xF0u) << 4);
        const unsigned len = (ip[1] & 0x0Fu) + kMinMatch;
        ip += 2;
        const size_t n = static_cast<size_t>(op - destination);
        const size_t d = Distance(n, p);
        if (d <= n) {
          CopyFast(op, d, len);
        } else {
          CopyChecked(destination, op, n, d, len);
        }
        op += len;
        flags >>= run + 1;
        left -= run + 1;
        if (left == 0) break;
      }
      continue;
    }
    // Near the end of the input or of the room: item by item, with every check.
    for (int bit = 0; bit < 8; ++bit, flags >>= 1) {
      if (flags & 1) {
        if (ip >= iend) return static_cast<uint32_t>(op - destination);
        if (op >= oend) {
          overflowed_ = true;
          return static_cast<uint32_t>(op - destination);
        }
        *op++ = *ip++ ^ kKey;
        continue;
      }
      if (iend - ip < 2) return static_cast<uint32_t>(op - destination);
      const unsigned p = ip[0] | ((ip[1] & 0xF0u) << 4);
      const unsigned len = (ip[1] & 0x0Fu) + kMinMatch;
      ip += 2;
      const size_t n = static_cast<size_t>(op - destination);
      const size_t room = static_cast<size_t>(oend - op);
      const unsigned take = len <= room ? len : static_cast<unsigned>(room);
      CopyChecked(destination, op, n, Distance(n, p), take);
      op += take;
      if (take < len) {
        overflowed_ = true;
        return static_cast<uint32_t>(op - destination);
      }
    }
  }
  return static_cast<uint32_t>(op - destination);
}

}  // namespace kvz
