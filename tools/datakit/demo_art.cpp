// The demo's interface artwork; see demo_art.h.
#include "datakit/demo_art.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace kvz::datakit {
namespace {

using Points = std::vector<std::pair<float, float>>;

// Dark opaque grey in 0xAARRGGBB order, the order Shade takes apart. The drawings below mostly
// paint a slightly larger shape in this colour and then a smaller one in the caller's colour on
// top, so the visible rim is just the difference between the two. Move a corner in one shape and
// its partner must move too, or the rim becomes uneven.
constexpr uint32_t kOutline = 0xFF202428u;

// A point of a pictogram's unit square (0..1 across) in pixels.
struct Box {
  // Left edge, top edge and side length in pixels. The values stay fractional, so a box can be
  // placed inside another at any scale: Box{b.X(0.05f), b.Y(0.45f), b.L(0.5f)} holds a half-size
  // picture in the lower left of b.
  float x, y, s;
  // X and Y turn a position into pixels and include the origin. With x = 7 and s = 34, X(0.5) is
  // 24.
  float X(float u) const { return x + u * s; }
  float Y(float v) const { return y + v * s; }
  // Scales a length and leaves the origin out, as radii and line widths need. With s = 34, L(0.5)
  // is 17 wherever the box stands.
  float L(float d) const { return d * s; }
  // Converts a whole outline and keeps the order of its corners, so the lists must run around the
  // shape, as the ones below do.
  Points P(std::initializer_list<std::pair<float, float>> uv) const {
    Points out;
    for (const auto& [u, v] : uv) out.emplace_back(X(u), Y(v));
    return out;
  }
};

// Takes two opposite corners and goes through FillPolygon, so the edges stay at fractional pixel
// positions and line up with the polygons drawn beside them. Erase, in contrast, works on whole
// pixels.
void Rect(Canvas& c, const Box& b, float u0, float v0, float u1, float v1, uint32_t colour) {
  c.FillPolygon(b.P({{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}), colour);
}

// Cuts a rectangular hole in what is already drawn. Strokes that have to cross the hole must
// therefore come after this call, as in Power, Anchor and Question. Clear gets whole pixels, so
// the corners are rounded to the nearest one: in a box at 7 with side 34, u from 0.36 to 0.64 is
// 19.24 to 28.76 and becomes 19 to 29.
void Erase(Canvas& c, const Box& b, float u0, float v0, float u1, float v1) {
  c.Clear(static_cast<int>(std::lround(b.X(u0))), static_cast<int>(std::lround(b.Y(v0))),
          static_cast<int>(std::lround(b.X(u1))), static_cast<int>(std::lround(b.Y(v1))));
}

// An ingot seen from the front and above, its top lighter.
void Ingot(Canvas& c, const Box& b, uint32_t colour) {
  // The outline goes first and reaches lower and wider than the front face painted over it.
  c.FillPolygon(b.P({{0.08f, 0.78f}, {0.92f, 0.78f}, {0.78f, 0.4f}, {0.22f, 0.4f}}), kOutline);
  c.FillPolygon(b.P({{0.14f, 0.73f}, {0.86f, 0.73f}, {0.75f, 0.45f}, {0.25f, 0.45f}}), colour);
  // The lid shares its lower edge, 0.25 to 0.75 at height 0.45, with the front face, so no gap
  // shows between them. In white the lid cannot be told from the front, since Shade has no
  // brighter value to give.
  c.FillPolygon(b.P({{0.25f, 0.45f}, {0.75f, 0.45f}, {0.68f, 0.32f}, {0.32f, 0.32f}}), Shade(colour, 1.25f));
}

// Two seven-cornered zigzags, the coloured one inset in the dark one. The bolt is also used as a
// small badge: CoolingTower and Mast pass a Box that covers just part of their own.
void Bolt(Canvas& c, const Box& b, uint32_t colour) {
  const Points bolt = b.P({{0.58f, 0.04f}, {0.2f, 0.56f}, {0.46f, 0.56f}, {0.36f, 0.96f}, {0.8f, 0.4f}, {0.54f, 0.4f}, {0.7f, 0.04f}});
  c.FillPolygon(bolt, kOutline);
  const Points inner = b.P({{0.57f, 0.12f}, {0.29f, 0.5f}, {0.52f, 0.5f}, {0.45f, 0.82f}, {0.72f, 0.46f}, {0.48f, 0.46f}, {0.62f, 0.12f}});
  c.FillPolygon(inner, colour);
}

// The drop is a circle with a triangle on top. Both dark parts are drawn before both coloured
// ones; outlining and filling each part in turn would leave a dark seam where the circle and the
// triangle overlap.
void Drop(Canvas& c, const Box& b, uint32_t colour) {
  c.FillCircle(b.X(0.5f), b.Y(0.62f), b.L(0.3f), kOutline);
  c.FillPolygon(b.P({{0.5f, 0.04f}, {0.22f, 0.55f}, {0.78f, 0.55f}}), kOutline);
  c.FillCircle(b.X(0.5f), b.Y(0.62f), b.L(0.25f), colour);
  c.FillPolygon(b.P({{0.5f, 0.14f}, {0.27f, 0.58f}, {0.73f, 0.58f}}), colour);
  // The highlight. For the blue 0xFF3C8CE0 the factor 1.5 turns 60, 140, 224 into 90, 210 and 336,
  // the last being held at 255.
  c.FillCircle(b.X(0.42f), b.Y(0.64f), b.L(0.07f), Shade(colour, 1.5f));
}

void Crystal(Canvas& c, const Box& b, uint32_t colour) {
  c.FillPolygon(b.P({{0.5f, 0.04f}, {0.86f, 0.36f}, {0.5f, 0.96f}, {0.14f, 0.36f}}), kOutline);
  c.FillPolygon(b.P({{0.5f, 0.12f}, {0.78f, 0.37f}, {0.5f, 0.86f}, {0.22f, 0.37f}}), colour);
  // Lightens the part above the widest line, at height 0.37, which makes an upper facet. It reuses
  // the corners of the coloured shape, so the two must be changed together.
  c.FillPolygon(b.P({{0.5f, 0.12f}, {0.78f, 0.37f}, {0.5f, 0.37f}}), Shade(colour, 1.35f));
}

// Centre and radius are in pixels, not in the unit square, so callers convert them with X, Y and L
// first. There is no outline.
void Star(Canvas& c, float cx, float cy, float r, uint32_t colour) {
  Points points;
  for (int i = 0; i < 10; ++i) {
    // Starts at minus a quarter turn, which points straight up because y grows downwards, and goes
    // on in steps of 36 degrees. Even points lie on the full radius and odd ones at 0.45 of it,
    // which gives five tips: i = 0 is (cx, cy - r).
    const float a = -1.5707963f + static_cast<float>(i) * 0.6283185f;
    const float radius = i % 2 == 0 ? r : r * 0.45f;
    points.emplace_back(cx + radius * std::cos(a), cy + radius * std::sin(a));
  }
  c.FillPolygon(points, colour);
}

void Clock(Canvas& c, const Box& b, uint32_t colour) {
  c.FillCircle(b.X(0.5f), b.Y(0.5f), b.L(0.45f), kOutline);
  c.FillCircle(b.X(0.5f), b.Y(0.5f), b.L(0.38f), colour);
  // The long hand points straight up, 0.3 of the box long; the second hand is shorter, about 0.23,
  // and points right and slightly down.
  c.Line(b.X(0.5f), b.Y(0.5f), b.X(0.5f), b.Y(0.2f), b.L(0.09f), kOutline);
  c.Line(b.X(0.5f), b.Y(0.5f), b.X(0.72f), b.Y(0.58f), b.L(0.09f), kOutline);
}

void Arrow(Canvas& c, const Box& b, bool right, uint32_t colour) {
  // The left arrow is the right one mirrored, each u becoming 1 - u: the base 0.2 becomes 0.8 and
  // the tip 0.85 becomes 0.15. The inner triangle follows the same rule with 0.27 and 0.73, 0.74
  // and 0.26, so a change to one direction needs its mirror value in the other.
  const float a = right ? 0.2f : 0.8f, t = right ? 0.85f : 0.15f;
  c.FillPolygon(b.P({{a, 0.15f}, {t, 0.5f}, {a, 0.85f}}), kOutline);
  const float a2 = right ? 0.27f : 0.73f, t2 = right ? 0.74f : 0.26f;
  c.FillPolygon(b.P({{a2, 0.27f}, {t2, 0.5f}, {a2, 0.73f}}), colour);
}

// A factory hall: a saw-tooth roof and a chimney.
void Hall(Canvas& c, const Box& b, uint32_t colour) {
  Rect(c, b, 0.08f, 0.5f, 0.92f, 0.9f, kOutline);
  Rect(c, b, 0.12f, 0.54f, 0.88f, 0.86f, colour);
  for (int i = 0; i < 3; ++i) {
    // Three teeth of width 0.28 start at 0.08, 0.36 and 0.64, so the last ends at 0.92, exactly
    // the right edge of the hall below. Changing the number of teeth means changing their width as
    // well.
    const float x = 0.08f + 0.28f * static_cast<float>(i);
    c.FillPolygon(b.P({{x, 0.5f}, {x, 0.3f}, {x + 0.28f, 0.5f}}), kOutline);
    c.FillPolygon(b.P({{x + 0.04f, 0.48f}, {x + 0.04f, 0.37f}, {x + 0.22f, 0.48f}}), Shade(colour, 1.2f));
  }
  // The chimney stands in the range of the third tooth, 0.64 to 0.92, and has to be drawn after
  // the roof to appear in front of it.
  Rect(c, b, 0.72f, 0.08f, 0.84f, 0.5f, kOutline);
  Rect(c, b, 0.75f, 0.12f, 0.81f, 0.5f, Shade(colour, 0.8f));
}

void House(Canvas& c, const Box& b, uint32_t colour) {
  Rect(c, b, 0.16f, 0.48f, 0.84f, 0.9f, kOutline);
  Rect(c, b, 0.2f, 0.52f, 0.8f, 0.86f, colour);
  // The roof comes after the walls and overlaps their top edge, which hides the upper line of the
  // wall outline.
  c.FillPolygon(b.P({{0.08f, 0.52f}, {0.5f, 0.2f}, {0.92f, 0.52f}}), kOutline);
  c.FillPolygon(b.P({{0.16f, 0.49f}, {0.5f, 0.26f}, {0.84f, 0.49f}}), Shade(colour, 1.25f));
  Rect(c, b, 0.42f, 0.66f, 0.58f, 0.86f, kOutline);
  // The flag on the roof.
  c.Line(b.X(0.5f), b.Y(0.26f), b.X(0.5f), b.Y(0.04f), b.L(0.05f), kOutline);
  // The flag keeps its red whatever colour the caller passes.
  c.FillPolygon(b.P({{0.52f, 0.04f}, {0.76f, 0.1f}, {0.52f, 0.16f}}), 0xFFE04030u);
}

void Tower(Canvas& c, const Box& b, uint32_t colour) {
  // A mine's headframe: two legs, a wheel on top, a shaft house.
  c.Line(b.X(0.3f), b.Y(0.88f), b.X(0.5f), b.Y(0.2f), b.L(0.07f), kOutline);
  c.Line(b.X(0.7f), b.Y(0.88f), b.X(0.5f), b.Y(0.2f), b.L(0.07f), kOutline);
  c.Ring(b.X(0.5f), b.Y(0.2f), b.L(0.13f), b.L(0.06f), kOutline);
  // The shaft house is drawn over the legs, which end at 0.88 inside it, so their feet do not
  // show.
  Rect(c, b, 0.1f, 0.62f, 0.9f, 0.92f, kOutline);
  Rect(c, b, 0.14f, 0.66f, 0.86f, 0.88f, colour);
  // A dark entrance in the same hue as the house. It reaches down to 0.92 and so breaks through
  // the outline along the bottom.
  c.FillPolygon(b.P({{0.3f, 0.92f}, {0.5f, 0.72f}, {0.7f, 0.92f}}), Shade(colour, 0.55f));
}

void CoolingTower(Canvas& c, const Box& b, uint32_t colour) {
  // The corners at height 0.5 are drawn in to form the tower's waist: the width there is 0.28,
  // against 0.44 at the top and 0.52 at the foot.
  c.FillPolygon(b.P({{0.14f, 0.9f}, {0.26f, 0.5f}, {0.18f, 0.18f}, {0.62f, 0.18f}, {0.54f, 0.5f}, {0.66f, 0.9f}}), kOutline);
  c.FillPolygon(b.P({{0.19f, 0.86f}, {0.3f, 0.5f}, {0.23f, 0.22f}, {0.57f, 0.22f}, {0.5f, 0.5f}, {0.61f, 0.86f}}), colour);
  // Two puffs of steam with alpha below 0xFF, the upper one fainter than the lower.
  c.FillCircle(b.X(0.4f), b.Y(0.12f), b.L(0.1f), 0xE0F0F0F0u);
  c.FillCircle(b.X(0.52f), b.Y(0.06f), b.L(0.08f), 0xC0F0F0F0u);
  Rect(c, b, 0.6f, 0.62f, 0.92f, 0.9f, kOutline);
  Rect(c, b, 0.63f, 0.65f, 0.89f, 0.87f, Shade(colour, 0.85f));
  // The bolt's box runs from 0.62 to 0.9 across and 0.6 to 0.88 down, which lies over the small
  // annex drawn just before. It stays yellow for any tower colour.
  Bolt(c, Box{b.X(0.62f), b.Y(0.6f), b.L(0.28f)}, 0xFFFFE040u);
}

void Tank(Canvas& c, const Box& b, uint32_t colour) {
  // Tracks, hull, turret and barrel, seen from the side.
  c.FillPolygon(b.P({{0.06f, 0.68f}, {0.94f, 0.68f}, {0.86f, 0.86f}, {0.14f, 0.86f}}), kOutline);
  // Five wheels with their centres at 0.2, 0.35, 0.5, 0.65 and 0.8, spread evenly about the middle
  // of the tracks.
  for (int i = 0; i < 5; ++i) c.FillCircle(b.X(0.2f + 0.15f * static_cast<float>(i)), b.Y(0.77f), b.L(0.05f), 0xFF606468u);
  c.FillPolygon(b.P({{0.1f, 0.68f}, {0.9f, 0.68f}, {0.82f, 0.5f}, {0.18f, 0.5f}}), kOutline);
  c.FillPolygon(b.P({{0.14f, 0.65f}, {0.86f, 0.65f}, {0.79f, 0.53f}, {0.21f, 0.53f}}), colour);
  // The turret's foot at 0.52 lies below the hull's upper edge at 0.5, so the two join without a
  // gap. The barrel comes last and starts inside the turret.
  c.FillPolygon(b.P({{0.3f, 0.52f}, {0.66f, 0.52f}, {0.6f, 0.34f}, {0.36f, 0.34f}}), kOutline);
  c.FillPolygon(b.P({{0.34f, 0.5f}, {0.62f, 0.5f}, {0.57f, 0.37f}, {0.39f, 0.37f}}), Shade(colour, 1.2f));
  c.Line(b.X(0.6f), b.Y(0.42f), b.X(0.96f), b.Y(0.36f), b.L(0.07f), kOutline);
}

void Soldier(Canvas& c, const Box& b, uint32_t colour) {
  c.FillCircle(b.X(0.5f), b.Y(0.18f), b.L(0.12f), kOutline);
  // The face has a fixed skin tone; the caller's colour goes to the uniform alone.
  c.FillCircle(b.X(0.5f), b.Y(0.18f), b.L(0.085f), 0xFFE0B890u);
  c.FillPolygon(b.P({{0.32f, 0.34f}, {0.68f, 0.34f}, {0.64f, 0.64f}, {0.36f, 0.64f}}), kOutline);
  c.FillPolygon(b.P({{0.36f, 0.37f}, {0.64f, 0.37f}, {0.61f, 0.61f}, {0.39f, 0.61f}}), colour);
  c.Line(b.X(0.42f), b.Y(0.62f), b.X(0.38f), b.Y(0.94f), b.L(0.1f), kOutline);
  c.Line(b.X(0.58f), b.Y(0.62f), b.X(0.62f), b.Y(0.94f), b.L(0.1f), kOutline);
  // The rifle.
  c.Line(b.X(0.24f), b.Y(0.62f), b.X(0.84f), b.Y(0.32f), b.L(0.06f), kOutline);
}

void Ship(Canvas& c, const Box& b, uint32_t colour, bool submarine) {
  // Waves under a hull with a bow, a bridge and (not for a submarine) a gun.
  if (submarine) {
    c.FillPolygon(b.P({{0.06f, 0.6f}, {0.86f, 0.6f}, {0.96f, 0.68f}, {0.86f, 0.76f}, {0.1f, 0.76f}}), kOutline);
    c.FillPolygon(b.P({{0.11f, 0.63f}, {0.85f, 0.63f}, {0.91f, 0.68f}, {0.85f, 0.73f}, {0.13f, 0.73f}}), colour);
    // The conning tower is drawn in the outline colour and gets no coloured face, unlike the
    // bridge of the surface ship. It reaches down to 0.62 to meet the hull.
    Rect(c, b, 0.42f, 0.44f, 0.58f, 0.62f, kOutline);
  } else {
    c.FillPolygon(b.P({{0.04f, 0.56f}, {0.96f, 0.56f}, {0.82f, 0.78f}, {0.14f, 0.78f}}), kOutline);
    c.FillPolygon(b.P({{0.1f, 0.59f}, {0.9f, 0.59f}, {0.79f, 0.75f}, {0.17f, 0.75f}}), colour);
    Rect(c, b, 0.36f, 0.36f, 0.62f, 0.57f, kOutline);
    Rect(c, b, 0.39f, 0.39f, 0.59f, 0.57f, Shade(colour, 1.25f));
    c.Line(b.X(0.62f), b.Y(0.46f), b.X(0.88f), b.Y(0.42f), b.L(0.05f), kOutline);
  }
  for (int i = 0; i < 4; ++i) {
    // Four waves, each 0.24 wide and made of two strokes that meet at a crest half way. One ends
    // where the next begins, so they read as a single line: the first runs from 0.06 over 0.18 to
    // 0.3.
    const float x = 0.06f + 0.24f * static_cast<float>(i);
    c.Line(b.X(x), b.Y(0.88f), b.X(x + 0.12f), b.Y(0.84f), b.L(0.04f), 0xFF3080D0u);
    c.Line(b.X(x + 0.12f), b.Y(0.84f), b.X(x + 0.24f), b.Y(0.88f), b.L(0.04f), 0xFF3080D0u);
  }
}

void Aircraft(Canvas& c, const Box& b, uint32_t colour) {
  // Seen from above, nose up: fuselage, wings and tail.
  c.FillPolygon(b.P({{0.5f, 0.04f}, {0.58f, 0.2f}, {0.58f, 0.44f}, {0.96f, 0.6f}, {0.96f, 0.68f}, {0.58f, 0.62f},
                     {0.57f, 0.82f}, {0.72f, 0.92f}, {0.72f, 0.97f}, {0.28f, 0.97f}, {0.28f, 0.92f}, {0.43f, 0.82f},
                     {0.42f, 0.62f}, {0.04f, 0.68f}, {0.04f, 0.6f}, {0.42f, 0.44f}, {0.42f, 0.2f}}),
                kOutline);
  // Like the outline, this list starts at the nose, runs down the right side and comes back up the
  // left. Each corner has a partner at 1 - u, for example 0.9 and 0.1 at height 0.62, so a corner
  // moved on one side must be moved on the other to keep the aircraft symmetrical.
  c.FillPolygon(b.P({{0.5f, 0.1f}, {0.54f, 0.22f}, {0.54f, 0.48f}, {0.9f, 0.62f}, {0.54f, 0.58f}, {0.53f, 0.84f},
                     {0.66f, 0.93f}, {0.34f, 0.93f}, {0.47f, 0.84f}, {0.46f, 0.58f}, {0.1f, 0.62f}, {0.46f, 0.48f},
                     {0.46f, 0.22f}}),
                colour);
}

void Drone(Canvas& c, const Box& b, uint32_t colour) {
  // A hovering builder: a disc with four rotors and a beam below.
  c.FillPolygon(b.P({{0.5f, 0.58f}, {0.38f, 0.94f}, {0.62f, 0.94f}}), 0x9080E0FFu);
  // The disc is drawn after the beam, whose tip at 0.58 lies within the disc's lower edge at 0.67,
  // so the beam seems to come out from below.
  c.FillCircle(b.X(0.5f), b.Y(0.45f), b.L(0.22f), kOutline);
  c.FillCircle(b.X(0.5f), b.Y(0.45f), b.L(0.17f), colour);
  // Naming std::pair in the first entry fixes the element type of the list; the plain braces after
  // it are converted to that type. Without it the loop would not compile. The tuple lists further
  // down rely on the same rule.
  for (const auto& [u, v] : {std::pair{0.18f, 0.2f}, {0.82f, 0.2f}, {0.18f, 0.66f}, {0.82f, 0.66f}}) {
    c.Line(b.X(0.5f), b.Y(0.45f), b.X(u), b.Y(v), b.L(0.05f), kOutline);
    c.Ring(b.X(u), b.Y(v), b.L(0.12f), b.L(0.04f), kOutline);
  }
}

void Emplacement(Canvas& c, const Box& b, uint32_t colour) {
  c.FillPolygon(b.P({{0.1f, 0.9f}, {0.9f, 0.9f}, {0.78f, 0.6f}, {0.22f, 0.6f}}), kOutline);
  c.FillPolygon(b.P({{0.15f, 0.86f}, {0.85f, 0.86f}, {0.75f, 0.64f}, {0.25f, 0.64f}}), colour);
  // The gun's dome is all outline colour and covers the upper edge of the base; the barrel starts
  // inside it.
  c.FillCircle(b.X(0.5f), b.Y(0.56f), b.L(0.16f), kOutline);
  c.Line(b.X(0.5f), b.Y(0.54f), b.X(0.9f), b.Y(0.24f), b.L(0.08f), kOutline);
}

// Works in pixels, like Star, and has no colour of its own to choose: a dark tyre with a grey hub
// at 0.45 of the radius.
void Wheel(Canvas& c, float x, float y, float r) {
  c.FillCircle(x, y, r, kOutline);
  c.FillCircle(x, y, r * 0.45f, 0xFF808488u);
}

void Truck(Canvas& c, const Box& b, uint32_t colour) {
  Rect(c, b, 0.08f, 0.36f, 0.64f, 0.74f, kOutline);
  Rect(c, b, 0.12f, 0.4f, 0.6f, 0.7f, colour);
  // The cab stays dark apart from its pale window, so the caller's colour shows on the load box
  // alone. The wheels come last because they overlap the lower edges of both.
  c.FillPolygon(b.P({{0.64f, 0.46f}, {0.82f, 0.46f}, {0.94f, 0.6f}, {0.94f, 0.74f}, {0.64f, 0.74f}}), kOutline);
  c.FillPolygon(b.P({{0.67f, 0.5f}, {0.8f, 0.5f}, {0.9f, 0.62f}, {0.67f, 0.62f}}), 0xFFA0C8E8u);
  Wheel(c, b.X(0.24f), b.Y(0.78f), b.L(0.1f));
  Wheel(c, b.X(0.76f), b.Y(0.78f), b.L(0.1f));
}

// Two rings and a dot, drawn without any outline, so it depends on the background for contrast.
void Ring3(Canvas& c, const Box& b, uint32_t colour) {
  c.Ring(b.X(0.5f), b.Y(0.5f), b.L(0.44f), b.L(0.08f), colour);
  c.Ring(b.X(0.5f), b.Y(0.5f), b.L(0.28f), b.L(0.08f), colour);
  c.FillCircle(b.X(0.5f), b.Y(0.5f), b.L(0.1f), colour);
}

// Both dark bars are drawn before both coloured ones. If each bar were finished in turn, the
// second one's outline would cut across the colour of the first. The coloured bars are shorter,
// 0.24 to 0.76 against 0.2 to 0.8, so that a rim is left at the ends too.
void Cross(Canvas& c, const Box& b, uint32_t colour) {
  c.Line(b.X(0.2f), b.Y(0.2f), b.X(0.8f), b.Y(0.8f), b.L(0.2f), kOutline);
  c.Line(b.X(0.8f), b.Y(0.2f), b.X(0.2f), b.Y(0.8f), b.L(0.2f), kOutline);
  c.Line(b.X(0.24f), b.Y(0.24f), b.X(0.76f), b.Y(0.76f), b.L(0.11f), colour);
  c.Line(b.X(0.76f), b.Y(0.24f), b.X(0.24f), b.Y(0.76f), b.L(0.11f), colour);
}

// The same order as in Cross, here so that the outline of the long stroke does not cover the
// colour where the two strokes meet.
void Check(Canvas& c, const Box& b, uint32_t colour) {
  c.Line(b.X(0.16f), b.Y(0.52f), b.X(0.42f), b.Y(0.78f), b.L(0.2f), kOutline);
  c.Line(b.X(0.42f), b.Y(0.78f), b.X(0.86f), b.Y(0.22f), b.L(0.2f), kOutline);
  c.Line(b.X(0.2f), b.Y(0.54f), b.X(0.42f), b.Y(0.74f), b.L(0.1f), colour);
  c.Line(b.X(0.42f), b.Y(0.74f), b.X(0.82f), b.Y(0.26f), b.L(0.1f), colour);
}

void Warning(Canvas& c, const Box& b, uint32_t colour) {
  c.FillPolygon(b.P({{0.5f, 0.04f}, {0.96f, 0.92f}, {0.04f, 0.92f}}), kOutline);
  c.FillPolygon(b.P({{0.5f, 0.16f}, {0.86f, 0.86f}, {0.14f, 0.86f}}), colour);
  Rect(c, b, 0.45f, 0.36f, 0.55f, 0.66f, kOutline);
  Rect(c, b, 0.45f, 0.72f, 0.55f, 0.8f, kOutline);
}

void Power(Canvas& c, const Box& b, uint32_t colour) {
  c.Ring(b.X(0.5f), b.Y(0.56f), b.L(0.36f), b.L(0.16f), kOutline);
  c.Ring(b.X(0.5f), b.Y(0.56f), b.L(0.32f), b.L(0.08f), colour);
  // The order matters here: rings first, then the gap at the top, then the bar through the gap.
  // The bar begins at 0.08, inside the erased area, so erasing later would take away its upper
  // part.
  Erase(c, b, 0.36f, 0.04f, 0.64f, 0.4f);
  c.Line(b.X(0.5f), b.Y(0.08f), b.X(0.5f), b.Y(0.5f), b.L(0.16f), kOutline);
  c.Line(b.X(0.5f), b.Y(0.12f), b.X(0.5f), b.Y(0.46f), b.L(0.08f), colour);
}

void BrokenLink(Canvas& c, const Box& b, uint32_t colour) {
  c.Ring(b.X(0.28f), b.Y(0.5f), b.L(0.2f), b.L(0.13f), kOutline);
  c.Ring(b.X(0.72f), b.Y(0.5f), b.L(0.2f), b.L(0.13f), kOutline);
  c.Ring(b.X(0.28f), b.Y(0.5f), b.L(0.17f), b.L(0.07f), colour);
  c.Ring(b.X(0.72f), b.Y(0.5f), b.L(0.17f), b.L(0.07f), colour);
  // A red stroke down the middle, drawn last so that it parts the two links. Its colour does not
  // depend on the caller.
  c.Line(b.X(0.5f), b.Y(0.1f), b.X(0.5f), b.Y(0.9f), b.L(0.08f), 0xFFFF3020u);
}

void FullBox(Canvas& c, const Box& b, uint32_t colour) {
  Rect(c, b, 0.12f, 0.42f, 0.88f, 0.92f, kOutline);
  Rect(c, b, 0.17f, 0.47f, 0.83f, 0.87f, colour);
  c.FillPolygon(b.P({{0.5f, 0.04f}, {0.78f, 0.36f}, {0.22f, 0.36f}}), kOutline);
  c.FillPolygon(b.P({{0.5f, 0.1f}, {0.7f, 0.33f}, {0.3f, 0.33f}}), colour);
}

void Book(Canvas& c, const Box& b, uint32_t colour) {
  c.FillPolygon(b.P({{0.06f, 0.24f}, {0.5f, 0.32f}, {0.94f, 0.24f}, {0.94f, 0.82f}, {0.5f, 0.9f}, {0.06f, 0.82f}}), kOutline);
  // The left page ends at 0.48 and the right one starts at 0.52, so the dark strip left between
  // them is the spine.
  c.FillPolygon(b.P({{0.1f, 0.28f}, {0.48f, 0.35f}, {0.48f, 0.84f}, {0.1f, 0.78f}}), colour);
  c.FillPolygon(b.P({{0.52f, 0.35f}, {0.9f, 0.28f}, {0.9f, 0.78f}, {0.52f, 0.84f}}), Shade(colour, 1.2f));
}

void Windmill(Canvas& c, const Box& b, uint32_t colour) {
  c.FillPolygon(b.P({{0.44f, 0.4f}, {0.56f, 0.4f}, {0.62f, 0.94f}, {0.38f, 0.94f}}), kOutline);
  for (int i = 0; i < 3; ++i) {
    // Three blades a third of a turn apart (2.0944 radians), the first pointing straight up. They
    // start at the centre, and the hub drawn afterwards covers the place where they meet.
    const float a = static_cast<float>(i) * 2.0944f - 1.5707963f;
    c.Line(b.X(0.5f), b.Y(0.38f), b.X(0.5f) + b.L(0.36f) * std::cos(a), b.Y(0.38f) + b.L(0.36f) * std::sin(a), b.L(0.08f),
           colour);
  }
  c.FillCircle(b.X(0.5f), b.Y(0.38f), b.L(0.06f), kOutline);
}

void Solar(Canvas& c, const Box& b, uint32_t colour) {
  c.FillCircle(b.X(0.76f), b.Y(0.2f), b.L(0.14f), 0xFFFFD040u);
  c.FillPolygon(b.P({{0.06f, 0.86f}, {0.24f, 0.46f}, {0.78f, 0.46f}, {0.66f, 0.86f}}), kOutline);
  c.FillPolygon(b.P({{0.12f, 0.82f}, {0.27f, 0.5f}, {0.73f, 0.5f}, {0.62f, 0.82f}}), colour);
  c.Line(b.X(0.2f), b.Y(0.66f), b.X(0.68f), b.Y(0.66f), b.L(0.03f), kOutline);
  c.Line(b.X(0.45f), b.Y(0.5f), b.X(0.37f), b.Y(0.82f), b.L(0.03f), kOutline);
}

// Just the bolt takes the caller's colour; the mast itself is drawn in the outline colour.
void Mast(Canvas& c, const Box& b, uint32_t colour) {
  c.Line(b.X(0.5f), b.Y(0.1f), b.X(0.3f), b.Y(0.92f), b.L(0.06f), kOutline);
  c.Line(b.X(0.5f), b.Y(0.1f), b.X(0.7f), b.Y(0.92f), b.L(0.06f), kOutline);
  c.Line(b.X(0.36f), b.Y(0.66f), b.X(0.64f), b.Y(0.66f), b.L(0.05f), kOutline);
  c.Line(b.X(0.42f), b.Y(0.4f), b.X(0.58f), b.Y(0.4f), b.L(0.05f), kOutline);
  Bolt(c, Box{b.X(0.56f), b.Y(0.04f), b.L(0.36f)}, colour);
}

void Pipe(Canvas& c, const Box& b, uint32_t colour) {
  Rect(c, b, 0.04f, 0.38f, 0.96f, 0.62f, kOutline);
  Rect(c, b, 0.04f, 0.42f, 0.96f, 0.58f, colour);
  for (float u : {0.24f, 0.5f, 0.76f}) Rect(c, b, u - 0.04f, 0.32f, u + 0.04f, 0.68f, kOutline);
}

void Shield(Canvas& c, const Box& b, uint32_t colour) {
  c.FillPolygon(b.P({{0.5f, 0.04f}, {0.9f, 0.18f}, {0.84f, 0.62f}, {0.5f, 0.96f}, {0.16f, 0.62f}, {0.1f, 0.18f}}), kOutline);
  c.FillPolygon(b.P({{0.5f, 0.1f}, {0.84f, 0.22f}, {0.78f, 0.6f}, {0.5f, 0.88f}, {0.22f, 0.6f}, {0.16f, 0.22f}}), colour);
  Star(c, b.X(0.5f), b.Y(0.46f), b.L(0.2f), 0xFFFFE060u);
}

void Bunker(Canvas& c, const Box& b, uint32_t colour) {
  c.FillPolygon(b.P({{0.06f, 0.86f}, {0.2f, 0.42f}, {0.8f, 0.42f}, {0.94f, 0.86f}}), kOutline);
  c.FillPolygon(b.P({{0.12f, 0.82f}, {0.24f, 0.46f}, {0.76f, 0.46f}, {0.88f, 0.82f}}), colour);
  Rect(c, b, 0.3f, 0.56f, 0.7f, 0.64f, kOutline);
  c.Line(b.X(0.6f), b.Y(0.6f), b.X(0.96f), b.Y(0.6f), b.L(0.06f), kOutline);
}

void Bricks(Canvas& c, const Box& b, uint32_t colour) {
  for (int row = 0; row < 4; ++row) {
    const float y = 0.2f + 0.17f * static_cast<float>(row);
    const float shift = row % 2 == 0 ? 0.0f : 0.14f;
    // Bricks are 0.26 wide at a spacing of 0.28. Odd rows are moved by half a spacing and begin
    // one brick earlier, at -0.08, so that a cut brick fills the left edge. The limits trim both
    // ends: in an odd row the first brick runs from 0.06 to 0.18 and the last from 0.76 to 0.94.
    for (int k = 0; k < 4; ++k) {
      const float x = 0.06f + shift + 0.28f * static_cast<float>(k) - (row % 2 == 0 ? 0.0f : 0.28f);
      Rect(c, b, std::max(0.06f, x), y, std::min(0.94f, x + 0.26f), y + 0.15f, kOutline);
      Rect(c, b, std::max(0.08f, x + 0.02f), y + 0.02f, std::min(0.92f, x + 0.24f), y + 0.13f, colour);
    }
  }
}

void Runway(Canvas& c, const Box& b, uint32_t colour) {
  c.FillPolygon(b.P({{0.3f, 0.96f}, {0.44f, 0.5f}, {0.56f, 0.5f}, {0.7f, 0.96f}}), 0xFF505458u);
  for (int i = 0; i < 3; ++i) Rect(c, b, 0.48f, 0.56f + 0.13f * static_cast<float>(i), 0.52f, 0.62f + 0.13f * static_cast<float>(i), 0xFFF0F0F0u);
  // The aircraft takes the upper 0.6 of the box and is drawn last, so its tail lies over the far
  // end of the runway, which begins at 0.5.
  Aircraft(c, Box{b.X(0.2f), b.Y(0.0f), b.L(0.6f)}, colour);
}

void Anchor(Canvas& c, const Box& b, uint32_t colour) {
  // The lower half of a ring with its flukes, then the shank, the stock and the ring on top.
  c.Ring(b.X(0.5f), b.Y(0.5f), b.L(0.36f), b.L(0.12f), kOutline);
  c.Ring(b.X(0.5f), b.Y(0.5f), b.L(0.33f), b.L(0.06f), colour);
  // Removes the rings down to 0.52 and keeps the lower arc. This has to happen before the shank is
  // drawn, which starts at 0.24 and would otherwise lose its upper half.
  Erase(c, b, 0.0f, 0.0f, 1.0f, 0.52f);
  c.Line(b.X(0.5f), b.Y(0.24f), b.X(0.5f), b.Y(0.86f), b.L(0.1f), kOutline);
  c.Line(b.X(0.5f), b.Y(0.26f), b.X(0.5f), b.Y(0.84f), b.L(0.05f), colour);
  c.Line(b.X(0.28f), b.Y(0.36f), b.X(0.72f), b.Y(0.36f), b.L(0.08f), kOutline);
  c.Ring(b.X(0.5f), b.Y(0.16f), b.L(0.1f), b.L(0.05f), kOutline);
}

void Wrench(Canvas& c, const Box& b, uint32_t colour) {
  c.Line(b.X(0.28f), b.Y(0.72f), b.X(0.64f), b.Y(0.36f), b.L(0.16f), kOutline);
  c.Line(b.X(0.28f), b.Y(0.72f), b.X(0.64f), b.Y(0.36f), b.L(0.08f), colour);
  c.Ring(b.X(0.7f), b.Y(0.3f), b.L(0.18f), b.L(0.1f), kOutline);
  c.Ring(b.X(0.7f), b.Y(0.3f), b.L(0.15f), b.L(0.05f), colour);
  // Opens the jaw of the wrench towards the upper right. The hole goes through whatever is already
  // there, but where the wrench is laid over a ship or a truck in DrawPictogram the notch falls
  // above that picture.
  Erase(c, b, 0.72f, 0.04f, 0.98f, 0.26f);
  c.FillCircle(b.X(0.24f), b.Y(0.76f), b.L(0.1f), kOutline);
}

void UpArrow(Canvas& c, const Box& b, uint32_t colour) {
  c.FillPolygon(b.P({{0.5f, 0.06f}, {0.9f, 0.5f}, {0.66f, 0.5f}, {0.66f, 0.94f}, {0.34f, 0.94f}, {0.34f, 0.5f}, {0.1f, 0.5f}}), kOutline);
  c.FillPolygon(b.P({{0.5f, 0.14f}, {0.8f, 0.46f}, {0.61f, 0.46f}, {0.61f, 0.89f}, {0.39f, 0.89f}, {0.39f, 0.46f}, {0.2f, 0.46f}}), colour);
}

void DownArrow(Canvas& c, const Box& b, uint32_t colour) {
  // UpArrow turned upside down: each height v becomes 1 - v, so 0.06 becomes 0.94 and 0.46 becomes
  // 0.54. Change both arrows together.
  c.FillPolygon(b.P({{0.5f, 0.94f}, {0.9f, 0.5f}, {0.66f, 0.5f}, {0.66f, 0.06f}, {0.34f, 0.06f}, {0.34f, 0.5f}, {0.1f, 0.5f}}), kOutline);
  c.FillPolygon(b.P({{0.5f, 0.86f}, {0.8f, 0.54f}, {0.61f, 0.54f}, {0.61f, 0.11f}, {0.39f, 0.11f}, {0.39f, 0.54f}, {0.2f, 0.54f}}), colour);
}

void Crosshair(Canvas& c, const Box& b, uint32_t colour) {
  c.Ring(b.X(0.5f), b.Y(0.5f), b.L(0.36f), b.L(0.12f), kOutline);
  c.Ring(b.X(0.5f), b.Y(0.5f), b.L(0.33f), b.L(0.06f), colour);
  // Four ticks that cross the ring and stop at 0.3 and 0.7, leaving the centre open.
  for (const auto& [u0, v0, u1, v1] : {std::tuple{0.5f, 0.04f, 0.5f, 0.3f}, {0.5f, 0.7f, 0.5f, 0.96f},
                                       {0.04f, 0.5f, 0.3f, 0.5f}, {0.7f, 0.5f, 0.96f, 0.5f}}) {
    c.Line(b.X(u0), b.Y(v0), b.X(u1), b.Y(v1), b.L(0.08f), colour);
  }
}

void Grid4(Canvas& c, const Box& b, uint32_t colour) {
  for (int i = 0; i < 4; ++i) {
    // i % 2 gives the column and i / 2 the row. The squares start at 0.1 or 0.52 and are 0.38
    // wide, which leaves a gap of 0.04 between them.
    const float u = 0.1f + 0.42f * static_cast<float>(i % 2), v = 0.1f + 0.42f * static_cast<float>(i / 2);
    Rect(c, b, u, v, u + 0.38f, v + 0.38f, kOutline);
    Rect(c, b, u + 0.04f, v + 0.04f, u + 0.34f, v + 0.34f, colour);
  }
}

void PathMark(Canvas& c, const Box& b, uint32_t colour) {
  const float pts[5][2] = {{0.12f, 0.86f}, {0.3f, 0.62f}, {0.5f, 0.66f}, {0.64f, 0.42f}, {0.72f, 0.24f}};
  for (const auto& p : pts) c.FillCircle(b.X(p[0]), b.Y(p[1]), b.L(0.07f), colour);
  c.Line(b.X(0.74f), b.Y(0.26f), b.X(0.74f), b.Y(0.02f), b.L(0.05f), kOutline);
  c.FillPolygon(b.P({{0.76f, 0.02f}, {0.96f, 0.08f}, {0.76f, 0.14f}}), 0xFFE04030u);
}

void SunCloud(Canvas& c, const Box& b) {
  c.FillCircle(b.X(0.36f), b.Y(0.36f), b.L(0.22f), 0xFFFFD040u);
  for (int i = 0; i < 8; ++i) {
    const float a = static_cast<float>(i) * 0.785398f;
    // Eight rays, 45 degrees apart. They run from 0.27 to 0.34 of the box, clear of the disc,
    // which ends at 0.22.
    c.Line(b.X(0.36f) + b.L(0.27f) * std::cos(a), b.Y(0.36f) + b.L(0.27f) * std::sin(a),
           b.X(0.36f) + b.L(0.34f) * std::cos(a), b.Y(0.36f) + b.L(0.34f) * std::sin(a), b.L(0.05f), 0xFFFFD040u);
  }
  for (const auto& [u, v, r] : {std::tuple{0.52f, 0.66f, 0.18f}, {0.7f, 0.58f, 0.2f}, {0.84f, 0.7f, 0.14f}}) {
    c.FillCircle(b.X(u), b.Y(v), b.L(r), 0xFFE8ECF0u);
  }
  // Fills the space between the puffs and gives the cloud a flat base at 0.84, the height at which
  // both outer circles end as well.
  Rect(c, b, 0.52f, 0.66f, 0.86f, 0.84f, 0xFFE8ECF0u);
}

void Eye(Canvas& c, const Box& b, uint32_t colour) {
  c.FillPolygon(b.P({{0.04f, 0.5f}, {0.3f, 0.26f}, {0.7f, 0.26f}, {0.96f, 0.5f}, {0.7f, 0.74f}, {0.3f, 0.74f}}), kOutline);
  c.FillPolygon(b.P({{0.1f, 0.5f}, {0.33f, 0.31f}, {0.67f, 0.31f}, {0.9f, 0.5f}, {0.67f, 0.69f}, {0.33f, 0.69f}}), colour);
  c.FillCircle(b.X(0.5f), b.Y(0.5f), b.L(0.16f), 0xFF3060A0u);
  c.FillCircle(b.X(0.5f), b.Y(0.5f), b.L(0.07f), kOutline);
}

void Question(Canvas& c, const Box& b, uint32_t colour) {
  c.Ring(b.X(0.5f), b.Y(0.34f), b.L(0.22f), b.L(0.1f), colour);
  // Opens the lower left of the ring to leave the hook. The stem must follow this call, since its
  // left side lies within the erased area.
  Erase(c, b, 0.2f, 0.36f, 0.48f, 0.62f);
  c.Line(b.X(0.5f), b.Y(0.56f), b.X(0.5f), b.Y(0.7f), b.L(0.1f), colour);
  c.FillCircle(b.X(0.5f), b.Y(0.84f), b.L(0.07f), colour);
}

void Skull(Canvas& c, const Box& b, uint32_t colour) {
  c.FillCircle(b.X(0.5f), b.Y(0.42f), b.L(0.34f), colour);
  Rect(c, b, 0.32f, 0.6f, 0.68f, 0.88f, colour);
  c.FillCircle(b.X(0.36f), b.Y(0.44f), b.L(0.1f), kOutline);
  c.FillCircle(b.X(0.64f), b.Y(0.44f), b.L(0.1f), kOutline);
  for (float u : {0.42f, 0.5f, 0.58f}) c.Line(b.X(u), b.Y(0.72f), b.X(u), b.Y(0.88f), b.L(0.03f), kOutline);
}

}  // namespace

// Picks the drawing for a pictogram and fits it to a square of size pixels at (x, y). Several
// values share a drawing, so kUpgrade, kGetOut and kTakeOff look alike when given the same colour.
// The switch has no default: a value without a case draws nothing, and compilers that check enum
// switches can point it out.
void DrawPictogram(Canvas& canvas, Pictogram picture, int x, int y, int size, uint32_t colour) {
  const Box b{static_cast<float>(x), static_cast<float>(y), static_cast<float>(size)};
  Canvas& c = canvas;
  switch (picture) {
    case Pictogram::kNone: break;
    case Pictogram::kHeadquarters: House(c, b, colour); break;
    case Pictogram::kFactory: Hall(c, b, colour); break;
    case Pictogram::kMine: Tower(c, b, colour); break;
    case Pictogram::kPowerPlant: CoolingTower(c, b, colour); break;
    case Pictogram::kSteelWorks:
      Hall(c, b, colour);
      // The ingot is laid over the lower left of the hall at half size, in a fixed steel colour
      // that sets it apart from the building.
      Ingot(c, Box{b.X(0.05f), b.Y(0.45f), b.L(0.5f)}, 0xFFB8C4D0u);
      break;
    case Pictogram::kAcademy: Book(c, b, colour); break;
    case Pictogram::kPumpingStation:
      Rect(c, b, 0.1f, 0.5f, 0.7f, 0.9f, kOutline);
      Rect(c, b, 0.14f, 0.54f, 0.66f, 0.86f, colour);
      Drop(c, Box{b.X(0.48f), b.Y(0.04f), b.L(0.5f)}, 0xFF3C8CE0u);
      break;
    case Pictogram::kHarbour: Anchor(c, b, colour); break;
    case Pictogram::kShipyard:
      Ship(c, Box{b.X(0.0f), b.Y(0.1f), b.L(1.0f)}, colour, false);
      Wrench(c, Box{b.X(0.6f), b.Y(0.0f), b.L(0.4f)}, 0xFFE0E0E0u);
      break;
    case Pictogram::kWindmill: Windmill(c, b, colour); break;
    case Pictogram::kSolarPlant: Solar(c, b, colour); break;
    case Pictogram::kTidalPlant:
      CoolingTower(c, Box{b.X(0.1f), b.Y(0.0f), b.L(0.76f)}, colour);
      for (int i = 0; i < 4; ++i) {
        const float u = 0.04f + 0.24f * static_cast<float>(i);
        c.Line(b.X(u), b.Y(0.92f), b.X(u + 0.12f), b.Y(0.86f), b.L(0.05f), 0xFF3080D0u);
        c.Line(b.X(u + 0.12f), b.Y(0.86f), b.X(u + 0.24f), b.Y(0.92f), b.L(0.05f), 0xFF3080D0u);
      }
      break;
    case Pictogram::kRelayPost: Mast(c, b, colour); break;
    case Pictogram::kTube: Pipe(c, b, colour); break;
    case Pictogram::kMilitaryHq: Shield(c, b, colour); break;
    case Pictogram::kPillbox: Bunker(c, b, colour); break;
    case Pictogram::kWall: Bricks(c, b, colour); break;
    case Pictogram::kAirport: Runway(c, b, colour); break;
    case Pictogram::kTank: Tank(c, b, colour); break;
    case Pictogram::kSoldier: Soldier(c, b, colour); break;
    case Pictogram::kShip: Ship(c, b, colour, false); break;
    case Pictogram::kSubmarine: Ship(c, b, colour, true); break;
    case Pictogram::kAircraft: Aircraft(c, b, colour); break;
    case Pictogram::kDrone: Drone(c, b, colour); break;
    case Pictogram::kEmplacement: Emplacement(c, b, colour); break;
    case Pictogram::kServiceVehicle:
      Truck(c, b, colour);
      Wrench(c, Box{b.X(0.18f), b.Y(0.0f), b.L(0.4f)}, 0xFFE0E0E0u);
      break;
    case Pictogram::kTransport: Truck(c, b, colour); break;
    case Pictogram::kMove: Arrow(c, b, true, colour); break;
    case Pictogram::kAttack: Crosshair(c, b, colour); break;
    case Pictogram::kRecharge: Bolt(c, b, colour); break;
    case Pictogram::kRepair: Wrench(c, b, colour); break;
    case Pictogram::kUpgrade: UpArrow(c, b, colour); break;
    case Pictogram::kGetIn: DownArrow(c, b, colour); break;
    case Pictogram::kGetOut: UpArrow(c, b, colour); break;
    case Pictogram::kLand: DownArrow(c, b, colour); break;
    case Pictogram::kTakeOff: UpArrow(c, b, colour); break;
    // Diving and surfacing are drawn in a fixed blue and ignore the caller's colour, which sets
    // them apart from kLand and kTakeOff with the same arrows.
    case Pictogram::kDive: DownArrow(c, b, 0xFF3C8CE0u); break;
    case Pictogram::kSurface: UpArrow(c, b, 0xFF3C8CE0u); break;
    case Pictogram::kOnOff: Power(c, b, colour); break;
    case Pictogram::kDemolish: Cross(c, b, 0xFFE04030u); break;
    // Not the same as kMine above, which is a headframe: this one is a disc with three prongs
    // running from the top to its centre.
    case Pictogram::kMine_:
      c.FillCircle(b.X(0.5f), b.Y(0.6f), b.L(0.26f), kOutline);
      c.FillCircle(b.X(0.5f), b.Y(0.6f), b.L(0.2f), colour);
      for (float u : {0.3f, 0.5f, 0.7f}) c.Line(b.X(u), b.Y(0.38f), b.X(0.5f), b.Y(0.6f), b.L(0.05f), kOutline);
      break;
    case Pictogram::kScrap:
      for (const auto& [u, v] : {std::pair{0.3f, 0.7f}, {0.55f, 0.62f}, {0.44f, 0.44f}, {0.7f, 0.74f}}) {
        // Each piece is the same triangle in a small box of side 0.36 centred on (u, v), hence the
        // 0.18 taken off both coordinates.
        c.FillPolygon(Box{b.X(u - 0.18f), b.Y(v - 0.18f), b.L(0.36f)}.P({{0.0f, 1.0f}, {0.4f, 0.0f}, {1.0f, 0.6f}}), colour);
      }
      break;
    case Pictogram::kResearch: Book(c, b, colour); break;
    case Pictogram::kTabUnits: Tank(c, b, colour); break;
    case Pictogram::kTabBuildings: Hall(c, b, colour); break;
    case Pictogram::kTabResearch: Book(c, b, colour); break;
    case Pictogram::kConvoy:
      Truck(c, Box{b.X(0.0f), b.Y(0.1f), b.L(0.55f)}, colour);
      Truck(c, Box{b.X(0.45f), b.Y(0.4f), b.L(0.55f)}, colour);
      break;
    case Pictogram::kInfo: Question(c, b, colour); break;
    case Pictogram::kArrow: Arrow(c, b, true, colour); break;
    case Pictogram::kZoom:
      c.Ring(b.X(0.42f), b.Y(0.42f), b.L(0.3f), b.L(0.1f), colour);
      // The handle starts at 0.62, just inside the ring's radius of 0.3 on the diagonal, so no gap
      // shows between them.
      c.Line(b.X(0.62f), b.Y(0.62f), b.X(0.9f), b.Y(0.9f), b.L(0.12f), colour);
      break;
    case Pictogram::kPath: PathMark(c, b, colour); break;
    case Pictogram::kQuestion: Question(c, b, colour); break;
    case Pictogram::kWarning: Warning(c, b, colour); break;
    case Pictogram::kSkull: Skull(c, b, colour); break;
    case Pictogram::kCheck: Check(c, b, colour); break;
    case Pictogram::kCross: Cross(c, b, colour); break;
  }
}

// Multiplies red, green and blue by the factor and leaves alpha as it is. Fractions are cut off,
// and the clamp comes before the shift because a value above 255 would spill into the next
// channel. With 0xFF3C8CE0 and 1.25, the channels 60, 140, 224 become 75, 175 and 280, held at
// 255, which gives 0xFF4BAFFF.
uint32_t Shade(uint32_t argb, float factor) {
  auto ch = [&](int shift) {
    const float v = static_cast<float>((argb >> shift) & 0xFF) * factor;
    return static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f)) << shift;
  };
  return (argb & 0xFF000000u) | ch(16) | ch(8) | ch(0);
}

// The kind numbers are also the values in kResourceOfIcon and kResourceOfCounter, so renumbering a
// case here means changing both tables. Any other kind draws nothing.
void DrawResourcePicture(Canvas& canvas, int kind, int x, int y, int size) {
  const Box b{static_cast<float>(x), static_cast<float>(y), static_cast<float>(size)};
  switch (kind) {
    case 0:  // iron: a dark ingot
      Ingot(canvas, b, 0xFF8C7A6Cu);
      break;
    case 1:  // aldinium: a green crystal
      Crystal(canvas, b, 0xFF40D070u);
      break;
    case 2:  // steel: a blue-grey ingot
      Ingot(canvas, b, 0xFFA8BCD0u);
      break;
    case 3:  // high-grade steel: a bright ingot with a star
      Ingot(canvas, b, 0xFFE0E8F0u);
      Star(canvas, b.X(0.74f), b.Y(0.26f), b.L(0.22f), 0xFFFFD040u);
      break;
    case 4:  // energy: a yellow bolt
      Bolt(canvas, b, 0xFFFFE040u);
      break;
    case 5:  // water: a blue drop
      Drop(canvas, b, 0xFF3C8CE0u);
      break;
    default:
      break;
  }
}

// Draws one 16 x 16 icon and returns true. For an index it has no picture for it returns false and
// leaves pixels as they were, so the caller can tell the two apart.
bool DemoArtIcon(int index, std::vector<uint32_t>& pixels) {
  // The costs' pictures by icon: iron, steel, high-grade steel, water, energy, aldinium.
  static constexpr int kResourceOfIcon[6] = {0, 2, 3, 5, 4, 1};
  Canvas canvas(16, 16);
  if (index >= 16 && index <= 21) {
    // The table is indexed from 16: icon 19 reads entry 3, which is kind 5, water.
    DrawResourcePicture(canvas, kResourceOfIcon[index - 16], 0, 0, 16);
  } else if (index == 22) {
    Clock(canvas, Box{0.0f, 0.0f, 16.0f}, 0xFFF0F0F0u);
  } else if (index >= 26 && index <= 35) {
    // Digits of a 5 x 7 face, bold: columns three pixels wide and rows two high (15 x 14),
    // white, so that the counters' colour tints them; the counters draw them narrowed to half.
    static constexpr uint8_t kDigits[10][7] = {
        {14, 17, 19, 21, 25, 17, 14}, {4, 12, 4, 4, 4, 4, 14},   {14, 17, 1, 2, 4, 8, 31},
        {31, 2, 4, 2, 1, 17, 14},     {2, 6, 10, 18, 31, 2, 2},  {31, 16, 30, 1, 1, 17, 14},
        {6, 8, 16, 30, 17, 17, 14},   {31, 1, 2, 4, 8, 8, 8},    {14, 17, 17, 14, 17, 17, 14},
        {14, 17, 17, 15, 1, 2, 12},
    };
    const uint8_t* glyph = kDigits[index - 26];
    for (int row = 0; row < 7; ++row) {
      for (int column = 0; column < 5; ++column) {
        // Bit 4 is the leftmost column, so column 0 shifts by 4 and column 4 by 0. A zero bit
        // leaves the pixels as the canvas began.
        if (((glyph[row] >> (4 - column)) & 1) == 0) continue;
        // Row 3, column 2 covers x from 6 to 9 and y from 7 to 9. The added 1 centres the 14 rows
        // in the 16 pixels of height.
        canvas.FillRect(3 * column, 1 + 2 * row, 3 + 3 * column, 3 + 2 * row, 0xFFFFFFFFu);
      }
    }
  } else {
    return false;
  }
  pixels = canvas.Pixels();
  return true;
}

std::string CommandButtonsPicture(const FontFace& face, uint32_t tint) {
  Canvas canvas(256, 256);
  // Shade passes the tint's alpha through, so it is masked off and replaced by 0xFF. The tiles are
  // therefore opaque for any tint, running from slightly brighter at the top to less than half as
  // bright at the bottom.
  const uint32_t top = 0xFF000000u | (Shade(tint, 1.1f) & 0xFFFFFFu);
  const uint32_t bottom = 0xFF000000u | (Shade(tint, 0.45f) & 0xFFFFFFu);
  // The picture is used by the default branch of the switch below, and the label by command 7
  // alone. A command listed with kNone needs a case of its own there, or its tile stays empty.
  struct Button {
    int command;
    Pictogram picture;
    const char* label;
  };
  // Commands by id: 0 headquarters, 1 production overview, 4 ranges, 5 previous unit, 6 next
  // unit, 7 end of turn, 8 camera home and front, 9 automatic moves, 11 paths, 12 weather.
  const Button buttons[] = {{0, Pictogram::kHeadquarters, ""},  {1, Pictogram::kNone, ""},
                            {4, Pictogram::kNone, ""},          {5, Pictogram::kNone, ""},
                            {6, Pictogram::kNone, ""},          {7, Pictogram::kNone, "END"},
                            {8, Pictogram::kNone, ""},          {9, Pictogram::kConvoy, ""},
                            {11, Pictogram::kPath, ""},         {12, Pictogram::kNone, ""}};
  for (const Button& button : buttons) {
    // The command id is the cell number in a grid of four 48-pixel columns: command 9 is column 1,
    // row 2, at (48, 96). Ids missing from the list leave their cells blank.
    const int x = (button.command % 4) * 48, y = (button.command / 4) * 48;
    canvas.Gradient(x + 1, y + 1, x + 47, y + 47, top, bottom);
    canvas.Frame(x + 1, y + 1, x + 47, y + 47, 2, 0xFFD0D8E0u);
    // 34 pixels with a margin of 7 on each side make up the 48 of the cell, so the picture is
    // centred. The default branch passes the same square as whole numbers.
    const Box b{static_cast<float>(x + 7), static_cast<float>(y + 7), 34.0f};
    switch (button.command) {
      case 1: Grid4(canvas, b, 0xFFE8E0B0u); break;
      case 4: Ring3(canvas, b, 0xFF80FF80u); break;
      case 5: Arrow(canvas, b, false, 0xFFFFFFFFu); break;
      case 6: Arrow(canvas, b, true, 0xFFFFFFFFu); break;
      case 7:
        // A smaller arrow, set lower in the tile from y + 20 to y + 44, to make room for the label
        // above it.
        Arrow(canvas, Box{static_cast<float>(x + 12), static_cast<float>(y + 20), 24.0f}, true, 0xFF60FF60u);
        canvas.TextCentred(face, x + 2, y + 3, x + 46, y + 22, button.label, 0xFFFFFFFFu, 0xFF000000u);
        break;
      case 8: Eye(canvas, b, 0xFFF0F0F0u); break;
      case 12: SunCloud(canvas, b); break;
      default: DrawPictogram(canvas, button.picture, x + 7, y + 7, 34, 0xFFE8E0B0u); break;
    }
  }
  // The mission view's status icons at the top centre, in the cells no command uses, drawn on the
  // picture itself (no tile): cell 10 the camera following the selection (an eye over a target
  // ring), cell 13 the camera flying on its own (an eye with an arrow). The path tool's icon is the
  // paths button's own cell (11).
  for (const int cell : {10, 13}) {
    const int x = (cell % 4) * 48, y = (cell / 4) * 48;
    const Box b{static_cast<float>(x + 4), static_cast<float>(y + 4), 40.0f};
    // A dark, partly transparent disc in place of a tile, so that the icon stands out against what
    // lies behind it.
    canvas.FillCircle(b.X(0.5f), b.Y(0.5f), b.L(0.5f), 0xC0000000u);
    if (cell == 10) {
      Ring3(canvas, Box{b.X(0.18f), b.Y(0.3f), b.L(0.64f)}, 0xFF80FF80u);
      Eye(canvas, Box{b.X(0.14f), b.Y(0.0f), b.L(0.72f)}, 0xFFF0F0F0u);
    } else {
      Eye(canvas, Box{b.X(0.04f), b.Y(0.14f), b.L(0.72f)}, 0xFFF0F0F0u);
      Arrow(canvas, Box{b.X(0.5f), b.Y(0.44f), b.L(0.5f)}, true, 0xFFFFE040u);
    }
  }
  // The counters' resources by counter id: iron, steel, energy, high-grade steel, aldinium, water.
  static constexpr int kResourceOfCounter[6] = {0, 2, 4, 3, 1, 5};
  // The counters sit to the right of the four button columns, which end at x = 192, two to a row
  // in 24-pixel cells with a margin of 1. Counter 3 is high-grade steel, drawn at (217, 25).
  for (int n = 0; n < 6; ++n) DrawResourcePicture(canvas, kResourceOfCounter[n], 192 + (n % 2) * 24 + 1, (n / 2) * 24 + 1, 22);
  return canvas.Tga();
}

std::string StatusIconsPicture() {
  Canvas canvas(128, 128);
  // A grid of 4 by 4 cells of 32 pixels with a margin of 2, so that neighbouring icons do not
  // touch: cell(3, 2) starts at (98, 66) and is 28 wide.
  auto cell = [](int column, int row) { return Box{static_cast<float>(column * 32 + 2), static_cast<float>(row * 32 + 2), 28.0f}; };
  const uint32_t white = 0xFFFFFFFFu;
  Bolt(canvas, cell(0, 0), white);
  Drop(canvas, cell(1, 0), white);
  Warning(canvas, cell(2, 0), white);
  Cross(canvas, cell(3, 0), 0xFFFF4040u);
  Check(canvas, cell(0, 1), white);
  Power(canvas, cell(1, 1), white);
  BrokenLink(canvas, cell(2, 1), white);
  FullBox(canvas, cell(3, 1), white);
  // In white the lighter facet has the same colour as the rest, because Shade cannot go above 255.
  // The same goes for the drop's highlight and the lids of the white ingots, which leaves those
  // shapes flat.
  Crystal(canvas, cell(2, 2), white);
  Ingot(canvas, cell(3, 2), 0xFFC0B0A0u);
  Ingot(canvas, cell(2, 3), white);
  Ingot(canvas, cell(3, 3), white);
  const Box hg = cell(3, 3);
  // The star is drawn over the ingot of the same cell, at the same offsets as for kind 3 in
  // DrawResourcePicture, and tells this ingot from the plain one beside it.
  Star(canvas, hg.X(0.74f), hg.Y(0.26f), hg.L(0.22f), white);
  return canvas.Tga();
}

}  // namespace kvz::datakit
