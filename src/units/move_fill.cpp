// The grid work every movement kind shares: see move_fill.h.
#include "units/move_fill.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "entities/entity_state.h"

namespace kvz {
namespace {

// Tenths values are 16-bit: a budget never exceeds 6553 points.
constexpr int32_t kMaxBudget = 6553;
// The divisor of an attack that costs nothing: no quotient of 16-bit values reaches 1.
constexpr uint32_t kNoAttackDivisor = 999999;

}  // namespace

bool MoveFillUsesAvx2() {
#if defined(KVZ_MOVE_FILL_AVX2)
  static const bool wide = __builtin_cpu_supports("avx2") && std::getenv("KVZ_MOVE_FILL_SSE") == nullptr;
  return wide;
#else
  return false;
#endif
}

void ClearMoveBuffers(MoveBufferSet& buffers) {
  std::memset(buffers.move_footprint, 0, sizeof buffers.move_footprint);
  // The cells (and their run counts) lie column by column: a box of whole columns is one run of
  // memory, else one run per column. A box that is neither none nor one of the grid's cells
  // (bytes overwritten whole) clears every cell.
  MoveCellBox box = buffers.written_cells;
  if (!box.IsNone()) {
    if (!box.Inside()) box = MoveCellBox{};
    const int rows = box.lastRow - box.firstRow + 1;
    auto clear = [&buffers](int first, size_t cells) {
      std::memset(static_cast<void*>(&buffers.move_cells[first]), 0, sizeof(MoveGridCell) * cells);
      std::memset(&buffers.move_direction_bits[first], 0, sizeof(uint16_t) * cells);
    };
    if (rows == kMoveGridSide) {
      clear(MoveCellIndex(box.firstColumn, 0), kMoveGridSide * static_cast<size_t>(box.lastColumn - box.firstColumn + 1));
    } else {
      for (int c = box.firstColumn; c <= box.lastColumn; ++c) clear(MoveCellIndex(c, box.firstRow), static_cast<size_t>(rows));
    }
  }
  buffers.written_cells = MoveCellBox::None();
  std::memset(buffers.move_terrain, 0, sizeof buffers.move_terrain);
  std::memset(buffers.move_fit, kAllAxes, sizeof buffers.move_fit);
}

namespace {

// The program's table of a kind for a table made from a kind (TerrainCosts, BlockingTerrain), all
// made on first use. Every kind outside the cost table's reads as the first kind past it:
// blocked everywhere.
template <typename Table>
const Table& TableOfKind(int kind) {
  static const std::vector<Table> tables = [] {
    std::vector<Table> made;
    made.reserve(kMovementKindCount + 1);
    for (int k = 0; k <= kMovementKindCount; ++k) made.emplace_back(k);
    return made;
  }();
  return tables[static_cast<size_t>(kind >= 0 && kind < kMovementKindCount ? kind : kMovementKindCount)];
}

}  // namespace

const BlockingTerrain& BlockingTerrain::OfKind(int kind) { return TableOfKind<BlockingTerrain>(kind); }

namespace {

#if defined(KVZ_MOVE_FILL_AVX2)
// BlockedBits of 128 bytes, 32 at a time: each byte's bit looked up in the 32-byte table by two
// shuffles (the table's halves, picked by bit 4 of the byte's index t >> 3) and tested against
// the bit of t & 7.
__attribute__((target("avx2"))) void BlockedBitsAvx2(const uint8_t* bits, const uint8_t* bytes, uint64_t* words) {
  const __m256i low = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bits)));
  const __m256i high = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bits + 16)));
  const __m256i bitOf = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32,
                                         64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m256i seven = _mm256_set1_epi8(7);
  const __m256i index = _mm256_set1_epi8(0x1F);
  uint32_t masks[4];
  for (int k = 0; k < 4; ++k) {
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32 * k));
    const __m256i byte = _mm256_and_si256(_mm256_srli_epi16(t, 3), index);
    const __m256i entry = _mm256_blendv_epi8(_mm256_shuffle_epi8(low, byte), _mm256_shuffle_epi8(high, byte),
                                             _mm256_slli_epi16(byte, 3));
    const __m256i bit = _mm256_shuffle_epi8(bitOf, _mm256_and_si256(t, seven));
    masks[k] = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(entry, bit), bit)));
  }
  words[0] = masks[0] | uint64_t{masks[1]} << 32;
  words[1] = masks[2] | uint64_t{masks[3]} << 32;
}
#endif

}  // namespace

void BlockingTerrain::BlockedBits(const uint8_t* bytes, int first, int last, uint64_t* words) const {
  words[0] = words[1] = 0;
  first = std::max(first, 0);
  last = std::min(last, 127);
  if (last < first) return;
#if defined(KVZ_MOVE_FILL_AVX2)
  if (MoveFillUsesAvx2()) {
    alignas(32) uint8_t row[128] = {};
    std::memcpy(row, bytes, static_cast<size_t>(last) + 1);
    BlockedBitsAvx2(bits_, row, words);
    // Only [first, last].
    for (int w = 0; w < 2; ++w) {
      const int from = std::clamp(first - 64 * w, 0, 64), to = std::clamp(last + 1 - 64 * w, 0, 64);
      const uint64_t below = from == 64 ? ~uint64_t{0} : (uint64_t{1} << from) - 1;
      const uint64_t upTo = to == 64 ? ~uint64_t{0} : (uint64_t{1} << to) - 1;
      words[w] &= upTo & ~below;
    }
    return;
  }
#endif
  for (int j = first; j <= std::min(last, 63); ++j) words[0] |= uint64_t{blocks_[bytes[j]] ? 1u : 0u} << j;
  for (int j = std::max(first, 64); j <= last; ++j) words[1] |= uint64_t{blocks_[bytes[j]] ? 1u : 0u} << (j - 64);
}

const TerrainCosts& TerrainCosts::OfKind(int kind) { return TableOfKind<TerrainCosts>(kind); }

void VisitMoveGridCell(MoveBufferSet& buffers, int32_t k, int32_t d, uint16_t actionTenths, uint16_t energyTenths,
                       int32_t column, int32_t row) {
  RelaxMoveGridCell(buffers, column, row, k & 7, actionTenths, energyTenths, d & 0xF);
}

MoveBudget FillBudget(const EntityState& s, int32_t steps, int32_t pitch) {
  const int32_t apPerMove = s.actionPointsPerMove;
  if (apPerMove <= 0) return {};
  const int32_t energyPerMove = std::max(s.energyPerMove, 0);
  const int32_t action = std::clamp<int32_t>(
      static_cast<int32_t>(std::min<int64_t>(s.actionPoints, int64_t{steps} * pitch * apPerMove)), 0, kMaxBudget);
  const int32_t energy = std::clamp<int32_t>(
      static_cast<int32_t>(std::min<int64_t>(s.energy, int64_t{action / apPerMove} * energyPerMove)), 0, kMaxBudget);
  return {static_cast<uint16_t>(action), static_cast<uint16_t>(energy)};
}

MoveStepCosts GroundStepCosts(const EntityState& s) {
  const int32_t apPerMove = s.actionPointsPerMove;
  const int32_t energyPerMove = std::max(s.energyPerMove, 0);
  MoveStepCosts costs;
  costs.straightAp = static_cast<float>(apPerMove * 30);
  costs.diagonalAp = static_cast<float>(static_cast<uint32_t>(static_cast<float>(apPerMove) * 42.0f));
  costs.straightEnergy = energyPerMove * 3;
  costs.diagonalEnergy = static_cast<int32_t>(static_cast<float>(energyPerMove) * 4.2f);
  return costs;
}

bool HasMoveReserve(const EntityState& s, const MoveBudget& budget, const MoveStepCosts& costs) {
  return static_cast<uint16_t>(s.actionPoints - budget.actionPoints) > costs.straightAp &&
         static_cast<uint16_t>(s.energy - budget.energy / 10) > static_cast<uint32_t>(costs.straightEnergy);
}

FootprintMaskBox BoxOfFootprintMask(const uint8_t* mask) {
  FootprintMaskBox box;
  for (int r = 0; r < kFootprintMaskSide; ++r) {
    for (int c = 0; c < kFootprintMaskSide; ++c) {
      if (mask[r * kFootprintMaskSide + c] == kAllAxes) continue;
      box.first = std::min({box.first, r, c});
      box.last = std::max({box.last, r, c});
    }
  }
  return box;
}

// ---------------------------------------------------------------- the footprint cover

static_assert(kMoveGridSide <= FootprintCover::kMaxSide && ExitGrid::kSize <= FootprintCover::kMaxSide,
              "every grid the footprint mask is laid over fits the cover's rows");

namespace {

using CoverRow = FootprintCover::Row;

// The row moved by k cells (cell j to j + k), for |k| < 64; cells moved below 0 or beyond 127 drop.
CoverRow Shifted(const CoverRow& row, int k) {
  if (k == 0) return row;
  CoverRow out;
  if (k > 0) {
    out.bits[1] = (row.bits[1] << k) | (row.bits[0] >> (64 - k));
    out.bits[0] = row.bits[0] << k;
  } else {
    const int m = -k;
    out.bits[0] = (row.bits[0] >> m) | (row.bits[1] << (64 - m));
    out.bits[1] = row.bits[1] >> m;
  }
  return out;
}

}  // namespace

FootprintCover::FootprintCover(int side) : side_(std::clamp(side, 0, kMaxSide)) {}

void FootprintCover::Spread(const uint8_t* mask, const FootprintMaskBox& box) {
  if (box.last < 0) return;
  CoverRow valid;
  for (int j = 0; j < side_; ++j) valid.Set(j);
  // The bits some entry of the box lacks; the others stay set wherever entries fall.
  uint8_t lacking = 0;
  for (int r = box.first; r <= box.last; ++r) {
    for (int c = box.first; c <= box.last; ++c) lacking |= static_cast<uint8_t>(~mask[r * kFootprintMaskSide + c]);
  }
  keptBits_ = static_cast<uint8_t>(~lacking);
  lackedByAll_ = 0;
  // Lays the entries that `in(entry)` picks around every blocked cell into `out`: the entries of
  // one mask row, as a set of columns, spread each blocked row sideways by a few shifts, and
  // that spread row lands on the row the mask row reaches. Mask rows picking the same columns
  // share one spread, in this lay and in the later ones (a body's mask has few kinds of row: the
  // touched lay and each cleared bit's pick the same few sets of columns).
  struct Spreads {
    uint32_t set;
    CoverRow rows[kMaxSide];
  };
  constexpr int kKeptSpreads = 4;
  Spreads kept[kKeptSpreads];
  int keptCount = 0, nextSlot = 0;
  auto spreadOf = [&](uint32_t set) -> const CoverRow* {
    for (int k = 0; k < keptCount; ++k) {
      if (kept[k].set == set) return kept[k].rows;
    }
    // More kinds than are kept: the oldest makes room (each is used at once, before the next).
    Spreads& slot = kept[keptCount < kKeptSpreads ? keptCount++ : nextSlot];
    nextSlot = (nextSlot + 1) % kKeptSpreads;
    slot.set = set;
    // Each spread row is cut to the grid's cells once, so that it is ORed as it stands.
    for (int i = 0; i < side_; ++i) {
      CoverRow row;
      if (blocked_[i].Any()) {
        for (uint32_t rest = set; rest != 0; rest &= rest - 1) {
          const CoverRow moved = Shifted(blocked_[i], std::countr_zero(rest) - kFootprintMaskCentre);
          row.bits[0] |= moved.bits[0];
          row.bits[1] |= moved.bits[1];
        }
        row.bits[0] &= valid.bits[0];
        row.bits[1] &= valid.bits[1];
      }
      slot.rows[i] = row;
    }
    return slot.rows;
  };
  auto lay = [&](auto&& in, CoverRow* out) {
    uint32_t columns[kFootprintMaskSide] = {};
    for (int r = box.first; r <= box.last; ++r) {
      for (int c = box.first; c <= box.last; ++c) {
        if (in(mask[r * kFootprintMaskSide + c])) columns[r] |= 1u << c;
      }
    }
    for (int r = box.first; r <= box.last; ++r) {
      const uint32_t set = columns[r];
      bool done = set == 0;
      for (int earlier = box.first; earlier < r && !done; ++earlier) done = columns[earlier] == set;
      if (done) continue;
      const CoverRow* spread = spreadOf(set);
      for (int same = r; same <= box.last; ++same) {
        if (columns[same] != set) continue;
        const int down = same - kFootprintMaskCentre;
        for (int i = std::max(0, -down); i < side_ && i + down < side_; ++i) {
          out[i + down].bits[0] |= spread[i].bits[0];
          out[i + down].bits[1] |= spread[i].bits[1];
        }
      }
    }
  };
  lay([](uint8_t) { return true; }, touched_);
  for (int b = 0; b < 8; ++b) {
    const uint8_t bit = static_cast<uint8_t>(1u << b);
    if ((lacking & bit) == 0) continue;
    bool everyEntry = true;
    for (int r = box.first; r <= box.last && everyEntry; ++r) {
      for (int c = box.first; c <= box.last && everyEntry; ++c) everyEntry = (mask[r * kFootprintMaskSide + c] & bit) == 0;
    }
    if (everyEntry) {
      lackedByAll_ = static_cast<uint8_t>(lackedByAll_ | bit);
    } else {
      lay([bit](uint8_t entry) { return (entry & bit) == 0; }, cleared_[b]);
    }
  }
}

static_assert(std::endian::native == std::endian::little, "byte k of a word of cells is cell k");

void FootprintCover::ClearedRowAnds(int i, uint8_t* ands) const {
  // The bits some entries lack, cleared where one of them fell, from the cleared rows, eight
  // cells at a time: their bytes (byte b from bit b's row) turned into the cells' bytes (byte k:
  // the bits cleared in cell k) by one transpose of the 8 x 8 bit matrix; the row of a bit that no
  // entry lacks, or every entry lacks, was never laid and stays empty.
  const Row* cleared[8];
  for (int b = 0; b < 8; ++b) cleared[b] = &cleared_[b][i];
  uint64_t words[kMaxSide / 8];
  for (int w = 0; w < kMaxSide / 8; ++w) {
    const int shift = 8 * (w & 7);
    uint64_t x = 0;
    for (int b = 0; b < 8; ++b) x |= ((cleared[b]->bits[w >> 3] >> shift) & 0xFFu) << (8 * b);
    if (x != 0) {
      x = (x & 0xAA55AA55AA55AA55ull) | ((x & 0x00AA00AA00AA00AAull) << 7) | ((x >> 7) & 0x00AA00AA00AA00AAull);
      x = (x & 0xCCCC3333CCCC3333ull) | ((x & 0x0000CCCC0000CCCCull) << 14) | ((x >> 14) & 0x0000CCCC0000CCCCull);
      x = (x & 0xF0F0F0F00F0F0F0Full) | ((x & 0x00000000F0F0F0F0ull) << 28) | ((x >> 28) & 0x00000000F0F0F0F0ull);
    }
    words[w] = ~x;
  }
  std::memcpy(ands, words, kMaxSide);
}

bool FootprintCover::RowAnds(int i, uint8_t* ands) const {
  const Row& touched = touched_[i];
  if (!touched.Any()) return false;
  // Each cell's AND: a bit that some entries lack is cleared where one of them fell, a bit that
  // every entry lacks wherever anything fell. Without a bit of the first kind (a body one cell
  // wide lacks every axis where anything falls) no cleared row was laid.
  const auto laid = static_cast<uint8_t>(~keptBits_ & ~lackedByAll_);
#if defined(__SSE2__)
  // Sixteen cells at a time: each row of bits (the touched row for the bits every entry lacks,
  // the cleared row of each laid bit for its bit) spread to one byte per cell, all ones where
  // the cell's bit is set, and the cell's cleared bits gathered from them.
  const __m128i bitOfByte = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  auto spread = [bitOfByte](unsigned bits) {
    __m128i v = _mm_cvtsi32_si128(static_cast<int>(bits));
    v = _mm_unpacklo_epi8(v, v);
    v = _mm_unpacklo_epi16(v, v);
    v = _mm_unpacklo_epi32(v, v);  // bytes 0..7: the low eight bits, 8..15: the high eight
    return _mm_cmpeq_epi8(_mm_and_si128(v, bitOfByte), bitOfByte);
  };
  const Row* cleared[8];
  __m128i clearedBit[8];
  int rows = 0;
  for (unsigned rest = laid; rest != 0; rest &= rest - 1) {
    const int b = std::countr_zero(rest);
    cleared[rows] = &cleared_[b][i];
    clearedBit[rows] = _mm_set1_epi8(static_cast<char>(1u << b));
    ++rows;
  }
  const __m128i byAll = _mm_set1_epi8(static_cast<char>(lackedByAll_));
  const __m128i ones = _mm_set1_epi8(-1);
  for (int g = 0; g < kMaxSide / 16; ++g) {
    const int word = g >> 2, shift = 16 * (g & 3);
    const auto part = static_cast<unsigned>((touched.bits[word] >> shift) & 0xFFFFu);
    __m128i lacks = _mm_setzero_si128();
    if (part != 0) {
      lacks = _mm_and_si128(spread(part), byAll);
      for (int k = 0; k < rows; ++k) {
        const auto bits = static_cast<unsigned>((cleared[k]->bits[word] >> shift) & 0xFFFFu);
        lacks = _mm_or_si128(lacks, _mm_and_si128(spread(bits), clearedBit[k]));
      }
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ands + 16 * g), _mm_xor_si128(lacks, ones));
  }
#else
  if (laid == 0) {
    std::memset(ands, 0xFF, kMaxSide);
  } else {
    ClearedRowAnds(i, ands);
  }
  if (lackedByAll_ != 0) {
    const auto keep = static_cast<uint8_t>(~lackedByAll_);
    for (int w = 0; w < 2; ++w) {
      for (uint64_t rest = touched.bits[w]; rest != 0; rest &= rest - 1) ands[64 * w + std::countr_zero(rest)] &= keep;
    }
  }
#endif
  return true;
}

int FootprintCover::RowCells(int i, uint8_t* columns, uint8_t* axes) const {
  uint8_t ands[kMaxSide];
  if (!RowAnds(i, ands)) return 0;
  int n = 0;
  for (int j = 0; j < side_; ++j) {
    if (ands[j] == 0xFF) continue;
    columns[n] = static_cast<uint8_t>(j);
    axes[n] = ands[j];
    ++n;
  }
  return n;
}

// ---------------------------------------------------------------- reach queries

bool MoveCellOfPoint(const EntityState& s, int32_t x, int32_t z, int32_t pitch, int& column, int& row) {
  column = kMoveGridCentre + static_cast<int>((static_cast<int64_t>(x) - s.position[0]) / pitch);
  row = kMoveGridCentre + static_cast<int>((static_cast<int64_t>(z) - s.position[2]) / pitch);
  return column >= 0 && row >= 0 && column < kMoveGridSide && row < kMoveGridSide;
}

ReachInfo* ReachInfoOfCell(const EntityState& s, const MoveBufferSet& buffers, int column, int row, bool worldOrder) {
  uint32_t apDivisor = static_cast<uint32_t>(s.actionPointsPerAttack);
  uint32_t energyDivisor = static_cast<uint32_t>(s.energyPerAttack);
  if (s.actionPointsPerAttack <= 0 || s.energyPerAttack <= 0) apDivisor = energyDivisor = kNoAttackDivisor;
  auto info = std::make_unique<ReachInfo>();
  const MoveGridCell& cell = buffers.Cell(column, row);
  for (int i = 0; i < kMoveDirections; ++i) {
    if (cell.ap_reach[i] == 0) continue;
    const int k = worldOrder ? FacingOfGridDirection(i) : i;
    info->directions |= 1u << k;
    const uint16_t apLeft = static_cast<uint16_t>(s.actionPoints + cell.ap_reach[i] / 10 - buffers.budget.actionPoints);
    const uint16_t energyLeft = static_cast<uint16_t>(s.energy + cell.energy_reach[i] / 10 - buffers.budget.energy);
    info->ap_left[k] = apLeft;
    info->energy_left[k] = energyLeft;
    info->shots[k] = static_cast<int32_t>(std::min(apLeft / apDivisor, energyLeft / energyDivisor));
  }
  return info.release();
}

int32_t ArrivalFacingOfCell(const MoveBufferSet& buffers, int column, int row) {
  const MoveGridCell& cell = buffers.Cell(column, row);
  int best = -1;
  for (int k = 0; k < kMoveDirections; ++k) {
    if (cell.ap_reach[k] != 0 && (best < 0 || cell.ap_reach[k] > cell.ap_reach[best])) best = k;
  }
  return best < 0 ? 200 : FacingOfGridDirection(best);
}

ReachInfo* ReachInfoAtPoint(const EntityState& s, const MoveBufferSet& buffers, int32_t x, int32_t z, int32_t pitch) {
  int column = 0, row = 0;
  if (!MoveCellOfPoint(s, x, z, pitch, column, row)) return nullptr;
  return ReachInfoOfCell(s, buffers, column, row, true);
}

ReachInfo* ReachInfoAtGridCell(const EntityState& s, const MoveBufferSet& buffers, int column, int row) {
  if (!IsMoveGridCell(column, row)) return nullptr;
  return ReachInfoOfCell(s, buffers, column, row, false);
}

int32_t ArrivalFacingAtPoint(const EntityState& s, const MoveBufferSet& buffers, int32_t x, int32_t z, int32_t pitch) {
  int column = 0, row = 0;
  if (!MoveCellOfPoint(s, x, z, pitch, column, row)) return 200;
  return ArrivalFacingOfCell(buffers, column, row);
}

void BuildFootprintMask(uint8_t* mask, int32_t length, int32_t width, int grow, int pitch, int halfCap,
                        int reachCap) {
  std::memset(mask, kAllAxes, kFootprintMaskBytes);
  pitch = std::max(pitch, 1);
  auto cells = [grow, pitch](int32_t extent) {
    int32_t n = std::max(extent, 0) / pitch;
    if (n % 2 == 0) ++n;
    return n + 2 * grow;
  };
  // Half-sizes in cells; the cleared square of half-size h + 1 must stay within the mask.
  const int limit = std::min(halfCap, kFootprintMaskCentre - 1);
  const int hl = std::clamp((cells(length) - 1) / 2, 0, limit);
  const int hw = std::clamp((cells(width) - 1) / 2, 0, limit);
  const double radius = std::sqrt(static_cast<double>(hw) * hw + static_cast<double>(hl) * hl);
  const int reach = std::clamp(hl + 1, 0, std::min(reachCap, kFootprintMaskCentre));
  for (int di = -reach; di <= reach; ++di) {
    for (int dj = -reach; dj <= reach; ++dj) {
      uint8_t axes = 0;
      if (std::abs(dj) >= hw + 1) axes |= 1;
      if (std::abs(di) >= hw + 1) axes |= 4;
      if (std::abs(di + dj) >= 2 * hw + 1) axes |= 2;
      if (std::abs(di - dj) >= 2 * hw + 1) axes |= 8;
      if (std::sqrt(static_cast<double>(di) * di + static_cast<double>(dj) * dj) >= radius + 0.7) axes = kAllAxes;
      mask[(di + kFootprintMaskCentre) * kFootprintMaskSide + dj + kFootprintMaskCentre] = axes;
    }
  }
}

}  // namespace kvz
