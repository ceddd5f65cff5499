// The HUD's overview window of the whole archipelago: the isles from their textures, every unit
// and building the local team can see, hear or detect by radar as small rotated rectangles, and
// the camera's place and view. A click moves the camera, a right drag pans, buttons and the
// wheel zoom, edge arrows pan. Also the textured screen quad the panels draw with, and the
// entity markers the map and the compass share.
#pragma once

#include <array>
#include <cstdint>

#include "render/math.h"
#include "ui/icon_button.h"
#include "ui/widget.h"

namespace kvz {

class Grid;
class Entity;

// One white screen triangle fan with the bound texture; `rotated` turns the texture a quarter
// so that its u runs along a horizontal strip.
void DrawTexturedQuad(float x0, float x1, float y0, float y1, float u0, float u1, float v0, float v1, bool rotated);

// Whether an entity of players 0-9 is shown on the maps: present, visible to the local team and
// not in a transport; and its colour there (own green, allied blue, others red; buildings at
// three quarters, units pulsing with the game time), alpha 0xff.
bool MapMarkerColour(const Entity& entity, float gameTime, ArgbColor& colour);

// The 8-pixel frame of the "gamemap" texture around a rectangle.
void DrawGameMapFrame(int texture, float x0, float y0, float x1, float y1);

constexpr int32_t kMapZoomWorld = 10000;
constexpr int32_t kMapZoomIsle = 10001;

class GameMap : public Widget {
 public:
  explicit GameMap(const Grid* grid);

  void SetZoom(int32_t step);
  void SetCenter(int32_t x, int32_t z, int32_t zoom);
  int32_t CenterX() const { return centerX_; }
  int32_t CenterZ() const { return centerZ_; }
  int32_t Zoom() const { return zoom_; }
  // Offsets from the square's corner in fractions of the square, and back to world units.
  void WorldToMap(float x, float z, float& u, float& v) const;
  void MapToWorld(float u, float v, float& x, float& z) const;
  int32_t Side() const { return Rect().Width() - 16; }

  void ReloadSkin() override;
  int Draw(const WidgetPoint* origin) override;
  int OnButton(int button, int pressed, int x, int y) override;
  int OnWheel(float delta) override;
  int OnMove(const WidgetPoint& pointer) override;

  // The arrow tags shown for a pointer at client (lx, ly).
  static int PanFlags(int32_t lx, int32_t ly, int32_t side);
  void Pan(int tag);

 private:
  void LoadTextures();
  void WorldBounds(float& x0, float& x1, float& z0, float& z1) const;
  void DrawMarkers(float sx, float sy, float side, float gameTime);

  int frame_ = -1;
  int detail_ = -1;
  int rowBackgrounds_[2] = {-1, -1};
  const Grid* grid_;
  std::array<IconButton*, 4> zoomButtons_{};
  std::array<IconButton*, 8> arrows_{};
  bool dragging_ = false;
  WidgetPoint dragPointer_{};
  int32_t dragCenterX_ = 0;
  int32_t dragCenterZ_ = 0;
  int32_t centerX_ = 0;
  int32_t centerZ_ = 0;
  int32_t zoom_ = 10000;
};

}  // namespace kvz
