// The small value types the whole program computes with: vectors, 4x4 matrices in the row-vector
// convention, quaternions, planes and 0xAARRGGBB colours, with the geometry the renderer needs.
#pragma once

#include <cstdint>
#include <type_traits>

namespace kvz {

// ---------------------------------------------------------------- colour

// A 32-bit colour, alpha in the top byte: 0xAARRGGBB (in memory B, G, R, A).
using ArgbColor = uint32_t;

constexpr ArgbColor MakeArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return ((a & 0xFFu) << 24) | ((r & 0xFFu) << 16) | ((g & 0xFFu) << 8) | (b & 0xFFu);
}
constexpr uint32_t ArgbAlpha(ArgbColor c) { return c >> 24; }
constexpr uint32_t ArgbRed(ArgbColor c) { return (c >> 16) & 0xFFu; }
constexpr uint32_t ArgbGreen(ArgbColor c) { return (c >> 8) & 0xFFu; }
constexpr uint32_t ArgbBlue(ArgbColor c) { return c & 0xFFu; }

// ---------------------------------------------------------------- Vector3

// x, y, z; y is the height in world space. Every operation writes the output the caller gives
// and returns it; outputs may alias inputs.
struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  static Vector3& Negate(Vector3& out, const Vector3& v);
  static Vector3& Add(Vector3& out, const Vector3& a, const Vector3& b);
  static Vector3& Subtract(Vector3& out, const Vector3& a, const Vector3& b);  // a - b
  static Vector3& Scale(Vector3& out, const Vector3& v, float s);
  static Vector3& Scale(Vector3& out, float s, const Vector3& v);
  static Vector3& Divide(Vector3& out, const Vector3& v, float s);  // each component / s
  static Vector3& Cross(Vector3& out, const Vector3& a, const Vector3& b);
  // Unit vector along v; a zero vector stays zero rather than turning into NaN.
  static Vector3& Normalize(Vector3& out, const Vector3& v);
  static float Dot(const Vector3& a, const Vector3& b);
  static float LengthSq(const Vector3& v);  // x x + y y + z z
  static float Length(const Vector3& v);
};

inline Vector3 operator+(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 operator-(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 operator-(const Vector3& v) { return {-v.x, -v.y, -v.z}; }
inline Vector3 operator*(const Vector3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
inline Vector3 operator*(float s, const Vector3& v) { return {s * v.x, s * v.y, s * v.z}; }
inline Vector3& operator+=(Vector3& a, const Vector3& b) { return Vector3::Add(a, a, b); }
inline Vector3& operator-=(Vector3& a, const Vector3& b) { return Vector3::Subtract(a, a, b); }

// ---------------------------------------------------------------- Matrix4

// 16 floats, row-major: m[r][c]. Points are row vectors multiplied on the left (p x M), so rows
// 0..2 hold the images of the x, y and z axes and row 3 the translation; column 3 is (0, 0, 0, 1)
// for affine matrices.
struct Matrix4 {
  float m[4][4] = {};

  float* Data() { return &m[0][0]; }
  const float* Data() const { return &m[0][0]; }

  static Matrix4& SetZero(Matrix4& out);
  static Matrix4& SetIdentity(Matrix4& out);
  // out = a x b. Safe when out is a or b (the product is formed before it is stored).
  static Matrix4& Multiply(const Matrix4& a, const Matrix4& b, Matrix4& out);
  // (p, 1) x m, first three components; no division by w.
  static Vector3& TransformPoint(const Matrix4& m, const Vector3& p, Vector3& out);
  // p x the upper-left 3 x 3 part (the translation row ignored).
  static Vector3& TransformVector(const Matrix4& m, const Vector3& v, Vector3& out);
  // As TransformPoint, and w = p . column 3 + m[3][3].
  static Vector3& TransformPointW(const Matrix4& m, const Vector3& p, Vector3& out, float& w);
  // The first three elements of row i (row 3 is the translation) or of column i; a zero
  // vector for an index outside 0..3.
  static Vector3& GetRow(Vector3& out, const Matrix4& m, int i);
  static Vector3& GetColumn(Vector3& out, const Matrix4& m, int i);
  static float Determinant3x3(const Matrix4& m);
  // Inverse of the upper-left 3 x 3 part by cofactors; every other element of out (also
  // out[3][3]) is 0. -1 with out untouched when |determinant| < 1e-20.
  static int Invert3x3(const Matrix4& m, Matrix4& out);
  // Inverse of an affine matrix. 0; -1 when |m[3][3] - 1| > 0.001; -2 when column 3 above row 3
  // is not zero within 0.001; -3 when the 3 x 3 part is singular (|determinant| < 1e-20, a node
  // scaled to nothing). Out is untouched on every failure. Safe when out is m.
  static int InvertAffine(const Matrix4& m, Matrix4& out);
};

// ---------------------------------------------------------------- Quaternion

// x, y, z, w (vector part first). A default quaternion is the identity rotation.
struct Quaternion {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  Quaternion& Set(float x_, float y_, float z_, float w_);
  // (axis sin(angle / 2), cos(angle / 2)); the axis is expected to be of unit length.
  Quaternion& FromAxisAngle(const Vector3& axis, float angle);
  // (v s, w).
  Quaternion& SetScaledAxis(const Vector3& v, float s, float w_);
  // out = this x other (Hamilton product, this on the left). out may be this or other.
  Quaternion& Multiply(const Quaternion& other, Quaternion& out) const;
  // Spherical interpolation from this (t = 0) to other (t = 1) along the shorter arc, linear when
  // the two are nearly parallel; the result is not normalised. out may be this or other.
  Quaternion& Slerp(const Quaternion& other, float t, Quaternion& out) const;
  // The rotation matrix, with the element placement every model node, camera flight and unit
  // orientation is built with:
  //   row 0 = (1 - 2(yy + zz), 2(xy - zw),     2(xz + yw),     0)
  //   row 1 = (2(xy + zw),     1 - 2(xx + zz), 2(yz - xw),     0)
  //   row 2 = (2(xz - yw),     2(yz + xw),     1 - 2(xx + yy), 0)
  //   row 3 = (0, 0, 0, 1)
  Matrix4& ToMatrix(Matrix4& out) const;
  // atan2(z', x') of the x axis turned by ToMatrix: the heading in the ground plane.
  float Heading() const;
};

// The Hamilton product a x b.
inline Quaternion operator*(const Quaternion& a, const Quaternion& b) {
  Quaternion out;
  a.Multiply(b, out);
  return out;
}

// ---------------------------------------------------------------- Plane

// a x + b y + c z + d = 0 on the plane; (a, b, c) is the normal.
struct Plane {
  float a = 0.0f;
  float b = 0.0f;
  float c = 0.0f;
  float d = 0.0f;

  // (normal, -(normal . point)).
  Plane& FromPointNormal(const Vector3& point, const Vector3& normal);
  // Normal = normalised ((p2 - p0) x (p1 - p0)), d = -(normal . p0). The points must not be
  // collinear (the plane is then degenerate: a zero normal).
  Plane& FromPoints(const Vector3& p0, const Vector3& p1, const Vector3& p2);
  // a p.x + b p.y + c p.z + d
  float Distance(const Vector3& p) const { return a * p.x + b * p.y + c * p.z + d; }
  bool IsInFront(const Vector3& p) const { return Distance(p) >= 0.0f; }  // Distance >= 0
  // Distance divided by the squared normal length, or 0 when that is not above 1e-35.
  float ScaledDistance(const Vector3& p) const;
};

// ---------------------------------------------------------------- geometry

// 1 and the smaller root t of |origin + t direction - centre| = radius (negative when the origin
// lies inside or past the sphere), or 0 when the ray's line misses the sphere or the direction
// is zero. t is written only on a hit.
int IntersectRaySphere(const Vector3& centre, float radius, const Vector3& origin, const Vector3& direction,
                       float& t);

// Plain float records: vertex formats, chunk files and the device layer rely on these sizes.
static_assert(sizeof(Vector3) == 12 && std::is_trivially_copyable_v<Vector3>);
static_assert(sizeof(Matrix4) == 64 && std::is_trivially_copyable_v<Matrix4>);
static_assert(sizeof(Quaternion) == 16 && std::is_trivially_copyable_v<Quaternion>);
static_assert(sizeof(Plane) == 16 && std::is_trivially_copyable_v<Plane>);

}  // namespace kvz
