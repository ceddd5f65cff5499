// What the world drawing tests share: the grid test's renderer and folders with a camera placed
// as the mission frame places it, and the recorded draws read back as vertices.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "datakit/world_data.h"
#include "game/frame_state.h"
#include "grid_fixture.h"
#include "render/math_tables.h"
#include "render/renderer.h"

namespace kvz::test {

// One vertex of a recorded draw, whatever its format.
struct DrawnVertex {
  Vector3 p;
  uint32_t diffuse = 0;
  uint32_t specular = 0;
  float u = 0.0f, v = 0.0f;
  float u1 = 0.0f, v1 = 0.0f;
};

// A recorded draw: its vertices (format fvf) and indices.
struct Drawn {
  uint32_t fvf = 0;
  std::vector<DrawnVertex> vertices;
  std::vector<uint16_t> indices;
  size_t callIndex = 0;  // its place in the call log
};

// The world x (or z) of grid unit g.
inline float GridWorld(uint32_t g) { return static_cast<float>(g) * 8.0f - 65536.0f; }
// The world x of the first grid point of cluster c.
inline float ClusterWorld(int c) { return GridWorld(static_cast<uint32_t>(c) * 64); }

class WorldDrawTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    ResetFrameState();
    crInitFogTable(2.0f);
  }

  // A world of one isle, player 0's, whose cluster (20, 20) is `b`, with the demo's world textures.
  void BuildIsle(const datakit::ClusterBuilder& b) {
    ASSERT_TRUE(datakit::WriteGameFiles(dir_.path(), datakit::DemoWorldTextures()));
    Isle(0, "maps\\isle0");
    Cluster("maps\\isle0", 20, 20, b);
    Build();
  }

  // The camera of a frame as the mission frame sets it: looking from eye to target, a field of
  // view of pi/2, aspect 3/4, near 2 and the far plane at the view distance; the frame's camera
  // point is the eye.
  void Look(const Vector3& eye, const Vector3& target, int view = 2048) {
    if (grid_) grid_->set_view_distance(view);
    crSetFogEnd(static_cast<float>(view));
    crMatrixMode(kCrSlotView);
    crLoadIdentity();
    ASSERT_EQ(crLookAt(eye, target, {0.0f, 1.0f, 0.0f}), 0);
    crMatrixMode(kCrSlotProjection);
    crLoadIdentity();
    crPerspective(1.5707964f, 0.75f, 2.0f, static_cast<float>(view));
    crMatrixMode(kCrSlotWorld);
    crLoadIdentity();
    crUpdateCamera();
    CameraRecord r;
    r.x = eye.x;
    r.y = eye.y;
    r.z = eye.z;
    GetFrameState().RestoreCamera(r);
  }

  // The tiles on this frame's visible list, in list order.
  std::vector<GridTile*> VisibleTiles() const {
    std::vector<GridTile*> out;
    for (GridTile* t = grid_->visible_tiles; t; t = t->next_visible) out.push_back(t);
    return out;
  }
  bool Listed(const GridTile* tile) const {
    for (GridTile* t = grid_->visible_tiles; t; t = t->next_visible) {
      if (t == tile) return true;
    }
    return false;
  }
  // Makes exactly these tiles the visible ones (in this order) with their render data current.
  void OnlyVisible(const std::vector<GridTile*>& tiles) {
    grid_->visible_tiles = nullptr;
    for (auto it = tiles.rbegin(); it != tiles.rend(); ++it) {
      (*it)->next_visible = grid_->visible_tiles;
      grid_->visible_tiles = *it;
    }
    for (GridTile* t : tiles) t->update_render_data();
  }

  // The draws of the log (buffered and immediate, indexed or not) from call `from` on.
  std::vector<Drawn> Draws(size_t from = 0) {
    std::vector<Drawn> out;
    const std::vector<gfx::Call>& calls = Log().calls();
    for (size_t i = from; i < calls.size(); ++i) {
      const gfx::Call& c = calls[i];
      uint32_t fvf = 0;
      if (c.method == "DrawIndexedPrimitive" || c.method == "DrawPrimitive") {
        fvf = static_cast<uint32_t>(c.args[1]);
      } else if (c.method == "DrawIndexedPrimitiveVB") {
        fvf = BufferFvf(static_cast<uint32_t>(c.args[1]));
      } else {
        continue;
      }
      Drawn d;
      d.fvf = fvf;
      d.callIndex = i;
      d.indices = c.indices;
      const size_t stride = Stride(fvf);
      for (size_t at = 0; stride > 0 && at + stride <= c.data.size(); at += stride) d.vertices.push_back(Decode(fvf, c.data, at));
      out.push_back(std::move(d));
    }
    return out;
  }
  // The texture bound to a stage by the last SetTexture of that stage before call `before`:
  // its texture index, -1 for none.
  int BoundAt(size_t before, uint32_t stage) {
    const std::vector<gfx::Call>& calls = Log().calls();
    for (size_t i = before; i-- > 0;) {
      const gfx::Call& c = calls[i];
      if (c.method != "SetTexture" || c.args[0] != stage) continue;
      for (int t = 0; t < kCrMaxTextures; ++t) {
        const CrTexture* tex = crTGetTexture(t);
        if (tex && tex->surface && tex->surface->ObjectId() == c.args[1]) return t;
      }
      return -1;
    }
    return -1;
  }
  // The projection's near plane in force at call `before` (from the last projection sent).
  float NearAt(size_t before) {
    const std::vector<gfx::Call>& calls = Log().calls();
    for (size_t i = before; i-- > 0;) {
      const gfx::Call& c = calls[i];
      if (c.method != "SetTransform" || c.args[0] != gfx::kTransformProjection || c.floats.size() != 16) continue;
      return -c.floats[14] / c.floats[10];
    }
    return 0.0f;
  }

 private:
  static size_t Stride(uint32_t fvf) {
    size_t s = 12;
    if (fvf & gfx::kFvfDiffuse) s += 4;
    if (fvf & gfx::kFvfSpecular) s += 4;
    s += 8 * ((fvf & gfx::kFvfTexCountMask) >> gfx::kFvfTexCountShift);
    return s;
  }
  static DrawnVertex Decode(uint32_t fvf, const std::vector<uint8_t>& data, size_t at) {
    DrawnVertex v;
    std::memcpy(&v.p, data.data() + at, 12);
    size_t o = at + 12;
    if (fvf & gfx::kFvfDiffuse) {
      std::memcpy(&v.diffuse, data.data() + o, 4);
      o += 4;
    }
    if (fvf & gfx::kFvfSpecular) {
      std::memcpy(&v.specular, data.data() + o, 4);
      o += 4;
    }
    const uint32_t sets = (fvf & gfx::kFvfTexCountMask) >> gfx::kFvfTexCountShift;
    if (sets >= 1) {
      std::memcpy(&v.u, data.data() + o, 4);
      std::memcpy(&v.v, data.data() + o + 4, 4);
      o += 8;
    }
    if (sets >= 2) {
      std::memcpy(&v.u1, data.data() + o, 4);
      std::memcpy(&v.v1, data.data() + o + 4, 4);
    }
    return v;
  }
  // The vertex format of the renderer's vertex buffer behind a device object.
  static uint32_t BufferFvf(uint32_t object) {
    for (int h = 0; h < kCrMaxVertexBuffers; ++h) {
      const CrVertexBuffer* b = crGetBuffer(h);
      if (b && b->buffer && b->buffer->ObjectId() == object) return b->fvf;
    }
    return 0;
  }
};

}  // namespace kvz::test
