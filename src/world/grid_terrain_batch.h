// What the terrain passes share: the corner order of a cell's quad, the 5 x 5 grid of a tile's
// vertices filled from nine samples, and batches of 64 quads streamed through a buffer ring.
#pragma once

#include <cstdint>

#include "render/renderer.h"
#include "world/grid.h"

namespace kvz::terrain {

constexpr uint32_t kQuadsPerBatch = 64;
constexpr uint32_t kBatchVertices = 4 * kQuadsPerBatch;
constexpr uint32_t kBatchIndices = 6 * kQuadsPerBatch;

// The render-block vertex of corner k of cell (i, j) of a tile: corners run (i, j), (i, j + 1),
// (i + 1, j + 1), (i + 1, j), with i the cell row (z) and j the cell column (x).
inline int CornerVertex(const GridTile& t, int i, int j, int k) {
  static constexpr int kRow[4] = {0, 0, 1, 1};
  static constexpr int kColumn[4] = {0, 1, 1, 0};
  return (4 * t.row() + i + kRow[k]) * 33 + 4 * t.column() + j + kColumn[k];
}
inline int TileVertex(const GridTile& t, int r, int c) { return (4 * t.row() + r) * 33 + 4 * t.column() + c; }

// The values between the nine samples of a tile's 5 x 5 grid, as FillTileGrid below fills them.
inline void FillTileGridBetween(uint32_t out[5][5]) {
  // Between two samples of a row, between two of a column, and amid four; every value read is a
  // sample.
  const uint32_t a = out[0][0], b = out[0][2], c = out[0][4];
  const uint32_t d = out[2][0], e = out[2][2], f = out[2][4];
  const uint32_t g = out[4][0], h = out[4][2], i = out[4][4];
  out[0][1] = (a + b) / 2;
  out[0][3] = (b + c) / 2;
  out[2][1] = (d + e) / 2;
  out[2][3] = (e + f) / 2;
  out[4][1] = (g + h) / 2;
  out[4][3] = (h + i) / 2;
  out[1][0] = (a + d) / 2;
  out[1][2] = (b + e) / 2;
  out[1][4] = (c + f) / 2;
  out[3][0] = (d + g) / 2;
  out[3][2] = (e + h) / 2;
  out[3][4] = (f + i) / 2;
  out[1][1] = (a + b + d + e) / 4;
  out[1][3] = (b + c + e + f) / 4;
  out[3][1] = (d + e + g + h) / 4;
  out[3][3] = (e + f + h + i) / 4;
}

// Fills the 5 x 5 vertex values of a tile (rows and columns 0..4) from samples at the even rows
// and columns: the others take the integer mean of their two (edge) or four (inside) sample
// neighbours. When the four corner samples are 0 nothing else is sampled and false is returned.
template <class Sample>
bool FillTileGrid(Sample&& sample, uint32_t out[5][5]) {
  out[0][0] = sample(0, 0);
  out[0][4] = sample(0, 4);
  out[4][0] = sample(4, 0);
  out[4][4] = sample(4, 4);
  if ((out[0][0] | out[0][4] | out[4][0] | out[4][4]) == 0) return false;
  out[0][2] = sample(0, 2);
  out[2][0] = sample(2, 0);
  out[2][4] = sample(2, 4);
  out[4][2] = sample(4, 2);
  out[2][2] = sample(2, 2);
  FillTileGridBetween(out);
  return true;
}

// Quads streamed through one of the grid's buffer rings, 64 to a batch: a batch is drawn after
// its 64th quad and when closed, so that a batch never spans two textures. Before each quad the
// open batch is checked for room (vertices and indices); a full one is drawn and a new one begun.
class QuadBatch {
 public:
  QuadBatch(Grid& grid, int ring) : grid_(grid), ring_(ring) {}
  ~QuadBatch() { Close(); }
  QuadBatch(const QuadBatch&) = delete;
  QuadBatch& operator=(const QuadBatch&) = delete;

  // Makes room for one quad's four vertices; write them next, then call Triangles.
  void Reserve();
  // A whole quad, its four vertices and its two triangles split as Triangles splits, with the
  // room made first as Reserve makes it.
  void Quad(const CrLitVertex (&vertices)[4], bool diagonal);
  // Quads written straight into the open batch: the address where up to as many as the batch
  // still takes go (with `room` set to how many), or null when the open batch takes none (or
  // none is open): give the next quad to Quad then. Hand the quads written over with Written.
  CrLitVertex* Room(uint32_t& room);
  void Written(uint32_t count, uint64_t diagonals);
  // The quad's two triangles, split along (i, j)-(i + 1, j + 1) with the diagonal bit, else
  // along (i, j + 1)-(i + 1, j).
  void Triangles(bool diagonal);
  void Close();

 private:
  Grid& grid_;
  int ring_;
  bool open_ = false;
  uint32_t first_ = 0;
  uint32_t quads_ = 0;
};

// Restores a projection saved by crOffsetDepthRange.
void RestoreProjection(const Matrix4& saved);

}  // namespace kvz::terrain
