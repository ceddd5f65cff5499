// The per-frame screen marks that the status bars leave while a mission frame draws: the
// status-bar rectangles (tooltips of the state icons, and where the HUD's unit popup places
// itself) and the entity screen points (the hover pick's fallback when the 3D pick finds
// nothing). Both tables are emptied at the start of every mission frame and at mission load; the
// entity pass forgets an entity that is deleted in between. Also the two drawing primitives the
// bars are made of: a state icon from the icon atlas and a piece of the bar atlas.
#pragma once

#include <cstdint>

#include "render/drawn_object.h"
#include "render/renderer.h"

namespace kvz {

constexpr int kScreenMarkCapacity = 256;

// What a status-bar rectangle shows: 0 a bar block (no tooltip), 1..12 a state icon whose
// tooltip key is StatusIconTooltipKey(kind); 13 an icon that registers no rectangle.
enum StatusIconKind : int32_t {
  kStatusBarBlock = 0,
  kStatusIconWater = 1,
  kStatusIconEnergy = 2,
  kStatusIconAldinium = 3,
  kStatusIconIron = 4,
  kStatusIconSteel = 5,
  kStatusIconHighSteel = 6,
  kStatusIconTargetFull = 7,
  kStatusIconNotWorking = 8,
  kStatusIconDamaged = 9,
  kStatusIconNoConnection = 10,
  kStatusIconKlaywor = 11,
  kStatusIconUnitEnergy = 12,
  kStatusIconNoRect = 13,
};

struct StatusBarRect {
  int16_t x = 0;
  int16_t y = 0;
  int16_t w = 0;
  int16_t h = 0;
  int32_t kind = 0;
  DrawnObject* entity = nullptr;
  // Edges included.
  bool Contains(int32_t px, int32_t py) const { return px >= x && px <= x + w && py >= y && py <= y + h; }
};

struct EntityScreenMark {
  int16_t x = 0;
  int16_t y = 0;
  int16_t size = 0;  // squared screen distance from the middle point to the entity's top
  DrawnObject* entity = nullptr;
};

// The overlay textures of a mission (mission texture group, loaded with the HUD): the bar and
// icon atlases of the status bars, the selection ring, the user-path points and dots, the turn
// point and the air marker; -1 until loaded.
struct MissionOverlayTextures {
  int32_t unitBar = -1;
  int32_t buildBar = -1;
  int32_t selection = -1;
  int32_t userPath[3] = {-1, -1, -1};
  int32_t turnPoint = -1;
  int32_t airPlace = -1;
};
MissionOverlayTextures& OverlayTextures();

// The tooltip text key of a rectangle kind: "unused" for 0, null for kinds without one.
const char* StatusIconTooltipKey(int32_t kind);

void ResetStatusBarRects();
// Appends an entry; null (nothing stored) when the table is full.
StatusBarRect* AddStatusBarRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t kind, DrawnObject* entity);
// Entry i; null for i outside the table (the caller stays below the count).
StatusBarRect* GetStatusBarRect(int i);
int StatusBarRectCount();
// The first rectangle of this frame with a tooltip (non-zero kind) that holds the point; null
// when none does.
const StatusBarRect* FindStatusIconAt(int32_t px, int32_t py);
// The first rectangle of the entity (its bar block), null when it has none this frame.
const StatusBarRect* FindStatusBarRectOf(const DrawnObject* entity);

// Empties the point table and forgets the frame's screen transform.
void ResetEntityScreenPoints();
// Appends a point; nothing when the table is full (the first 256 stay).
void AddEntityScreenPoint(int32_t x, int32_t y, int32_t size, DrawnObject* entity);
// Entry i; entry 0 for i outside the table.
EntityScreenMark& GetEntityScreenMark(int i);
int EntityScreenPointCount();

// A world point through a screen transform (viewport x projection x view): pixels and depth;
// false behind the eye.
bool ProjectToScreen(const Matrix4& transform, const Vector3& p, Vector3& out);
// The screen transform the status bars of this frame were placed with, kept until the table is
// emptied, so that whatever asks later where a point of the world was drawn gets the bars'
// answer.
void KeepWorldScreenTransform(const Matrix4& transform);
// A world point through that transform: false when no frame kept one since the table was
// emptied, or behind the eye.
bool WorldToFrameScreen(const Vector3& p, Vector3& out);

// The entity pass deletes an entity: no entry of either table refers to it any more.
void ForgetScreenMarksOf(const DrawnObject* entity);

// One state icon of the bound icon atlas: nothing for state 0 (advance 0); kinds other than 13
// register a rectangle without entity; the on colour for state 1, else the other one; a quad
// from (x, y) to (x + size, y + size) with texture cell (u, v) .. (u + 0.25, v + 0.25). Returns
// the horizontal advance size + size / 16.
int32_t DrawStatusIcon(int32_t state, ArgbColor onColour, ArgbColor otherColour, int32_t x, int32_t y, int32_t size,
                       float u, float v, int32_t kind);

// A piece of the bar atlas: at (ax, ay), of size w x h, in one colour.
struct AtlasPiece {
  int32_t ax, ay, w, h;
  ArgbColor colour;
};

// Quads of an open indexed batch, one per piece in order: the atlas piece at (ax, ay) of size
// w x h shown at (ox + ax, oy + ay), texture coordinates in pixels divided by the width of the
// texture bound on stage 0 (both axes); triangles 0-1-2 and 0-2-3 of each quad's vertices, numbered
// from `counter` on. Advances the vertex counter by 4 a piece.
void DrawAtlasPieces(int32_t ox, int32_t oy, const AtlasPiece* pieces, uint32_t count, uint32_t& counter);

}  // namespace kvz
