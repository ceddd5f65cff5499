// The value types of math.h: vector, matrix, quaternion and plane arithmetic in 32-bit floats.
#include "render/math.h"

#include <cmath>

namespace kvz {

// ---------------------------------------------------------------- Vector3

Vector3& Vector3::Negate(Vector3& out, const Vector3& v) {
  // The braced value is complete before it is assigned, so `out` may be the same object as `v`;
  // the other vector operations below allow this too.
  out = {-v.x, -v.y, -v.z};
  return out;
}

Vector3& Vector3::Add(Vector3& out, const Vector3& a, const Vector3& b) {
  out = {a.x + b.x, a.y + b.y, a.z + b.z};
  return out;
}

Vector3& Vector3::Subtract(Vector3& out, const Vector3& a, const Vector3& b) {
  out = {a.x - b.x, a.y - b.y, a.z - b.z};
  return out;
}

Vector3& Vector3::Scale(Vector3& out, const Vector3& v, float s) {
  out = {v.x * s, v.y * s, v.z * s};
  return out;
}

Vector3& Vector3::Scale(Vector3& out, float s, const Vector3& v) {
  out = {s * v.x, s * v.y, s * v.z};
  return out;
}

// Has no guard of its own: a zero `s` gives infinities or NaN, which is why Normalize tests the
// length before calling it.
Vector3& Vector3::Divide(Vector3& out, const Vector3& v, float s) {
  out = {v.x / s, v.y / s, v.z / s};
  return out;
}

// Swapping the operands flips the sign: x cross y is (0, 0, 1), y cross x is (0, 0, -1).
Vector3& Vector3::Cross(Vector3& out, const Vector3& a, const Vector3& b) {
  out = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  return out;
}

// (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). A zero vector, or one whose length is NaN,
// fails the test and is copied unchanged.
Vector3& Vector3::Normalize(Vector3& out, const Vector3& v) {
  const float len = Length(v);
  if (len > 0.0f) return Divide(out, v, len);
  out = v;
  return out;
}

float Vector3::Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

float Vector3::LengthSq(const Vector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

float Vector3::Length(const Vector3& v) { return std::sqrt(LengthSq(v)); }

// ---------------------------------------------------------------- Matrix4

Matrix4& Matrix4::SetZero(Matrix4& out) {
  for (auto& row : out.m) {
    for (float& e : row) e = 0.0f;
  }
  return out;
}

Matrix4& Matrix4::SetIdentity(Matrix4& out) {
  SetZero(out);
  out.m[0][0] = out.m[1][1] = out.m[2][2] = out.m[3][3] = 1.0f;
  return out;
}

// Points are row vectors here, so the product applies `a` first and `b` second. It is built in a
// local, which lets `out` be either operand.
Matrix4& Matrix4::Multiply(const Matrix4& a, const Matrix4& b, Matrix4& out) {
  Matrix4 r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    }
  }
  out = r;
  return out;
}

// Row 3 holds the translation. The point counts as having w = 1, and the fourth column is ignored,
// so there is no perspective divide.
Vector3& Matrix4::TransformPoint(const Matrix4& m, const Vector3& p, Vector3& out) {
  const Vector3 r{p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                  p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                  p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
  out = r;
  return out;
}

// Leaves out row 3, so directions turn and scale but do not move.
Vector3& Matrix4::TransformVector(const Matrix4& m, const Vector3& v, Vector3& out) {
  const Vector3 r{v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                  v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                  v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
  out = r;
  return out;
}

Vector3& Matrix4::TransformPointW(const Matrix4& m, const Vector3& p, Vector3& out, float& w) {
  // Must be computed before TransformPoint writes `out`, which may be the same object as `p`. The
  // caller gets w undivided.
  const float pw = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
  TransformPoint(m, p, out);
  w = pw;
  return out;
}

// Row 3 gives the translation; the fourth element of a row is dropped.
Vector3& Matrix4::GetRow(Vector3& out, const Matrix4& m, int i) {
  if (i < 0 || i > 3) {
    out = {};
    return out;
  }
  out = {m.m[i][0], m.m[i][1], m.m[i][2]};
  return out;
}

Vector3& Matrix4::GetColumn(Vector3& out, const Matrix4& m, int i) {
  if (i < 0 || i > 3) {
    out = {};
    return out;
  }
  out = {m.m[0][i], m.m[1][i], m.m[2][i]};
  return out;
}

float Matrix4::Determinant3x3(const Matrix4& m) {
  const auto& e = m.m;
  return e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) - e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
         e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
}

namespace {

// The cofactor (-1)^(i+j) minor(i, j) of the upper-left 3 x 3 part, written out per element so
// that the sign is carried by the order of the products.
void Cofactors3x3(const Matrix4& m, float c[3][3]) {
  // The cofactors are not transposed here; both inverses do that by storing c[i][j] at r.m[j][i].
  const auto& e = m.m;
  c[0][0] = e[1][1] * e[2][2] - e[1][2] * e[2][1];
  c[0][1] = e[1][2] * e[2][0] - e[1][0] * e[2][2];
  c[0][2] = e[1][0] * e[2][1] - e[1][1] * e[2][0];
  c[1][0] = e[0][2] * e[2][1] - e[0][1] * e[2][2];
  c[1][1] = e[0][0] * e[2][2] - e[0][2] * e[2][0];
  c[1][2] = e[0][1] * e[2][0] - e[0][0] * e[2][1];
  c[2][0] = e[0][1] * e[1][2] - e[0][2] * e[1][1];
  c[2][1] = e[0][2] * e[1][0] - e[0][0] * e[1][2];
  c[2][2] = e[0][0] * e[1][1] - e[0][1] * e[1][0];
}

// A uniform scale s has determinant s cubed: 1e-6 gives 1e-18 and passes, 1e-7 gives 1e-21 and is
// refused.
constexpr float kSingularDeterminant = 1e-20f;

bool Singular(float det) { return !(std::fabs(det) >= kSingularDeterminant); }  // NaN counts

}  // namespace

// Inverts only the upper-left part, as transposed cofactors over the determinant; the fourth row
// and column come out zero, so no translation survives. On -1 `out` is untouched.
int Matrix4::Invert3x3(const Matrix4& m, Matrix4& out) {
  const float det = Determinant3x3(m);
  if (Singular(det)) return -1;
  float c[3][3];
  Cofactors3x3(m, c);
  Matrix4 r;  // all zero, also r[3][3]
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r.m[j][i] = c[i][j] / det;
  }
  out = r;
  return 0;
}

// `out` is written only on success, so it may be `m` itself and keeps its value on -1, -2 or -3.
// The first two checks reject matrices whose fourth column is not (0, 0, 0, 1) within the
// tolerance, because the formula below ignores that column.
int Matrix4::InvertAffine(const Matrix4& m, Matrix4& out) {
  constexpr float kTolerance = 0.001f;
  if (std::fabs(m.m[3][3] - 1.0f) > kTolerance) return -1;
  if (std::fabs(m.m[0][3]) > kTolerance || std::fabs(m.m[1][3]) > kTolerance || std::fabs(m.m[2][3]) > kTolerance) {
    return -2;
  }
  const float det = Determinant3x3(m);
  // A node scaled to nothing would otherwise load infinities into the renderer.
  if (Singular(det)) return -3;
  const float inv = 1.0f / det;
  float c[3][3];
  Cofactors3x3(m, c);
  Matrix4 r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r.m[j][i] = c[i][j] * inv;
  }
  const float tx = m.m[3][0], ty = m.m[3][1], tz = m.m[3][2];
  // Needs the inverted 3 x 3 part finished above. With scale 2 and x translation 6 the new
  // translation is -(6 * 0.5) = -3, so x = 1 goes to 8 and back to 8 * 0.5 - 3 = 1.
  for (int j = 0; j < 3; ++j) r.m[3][j] = -(tx * r.m[0][j] + ty * r.m[1][j] + tz * r.m[2][j]);
  r.m[3][3] = 1.0f;
  out = r;
  return 0;
}

// ---------------------------------------------------------------- Quaternion

Quaternion& Quaternion::Set(float x_, float y_, float z_, float w_) {
  x = x_;
  y = y_;
  z = z_;
  w = w_;
  return *this;
}

// The axis is not normalized here, so it must have unit length to give a unit quaternion.
Quaternion& Quaternion::FromAxisAngle(const Vector3& axis, float angle) {
  const double half = angle * 0.5f;
  const float s = static_cast<float>(std::sin(half));
  return Set(axis.x * s, axis.y * s, axis.z * s, static_cast<float>(std::cos(half)));
}

Quaternion& Quaternion::SetScaledAxis(const Vector3& v, float s, float w_) {
  return Set(v.x * s, v.y * s, v.z * s, w_);
}

// The order of the factors matters: x times y gives +z, y times x gives -z. All four parts are
// computed before Set, so `out` may be either factor.
Quaternion& Quaternion::Multiply(const Quaternion& o, Quaternion& out) const {
  const float rx = w * o.x + x * o.w + y * o.z - z * o.y;
  const float ry = w * o.y - x * o.z + y * o.w + z * o.x;
  const float rz = w * o.z + x * o.y - y * o.x + z * o.w;
  const float rw = w * o.w - x * o.x - y * o.y - z * o.z;
  return out.Set(rx, ry, rz, rw);
}

// Blends along the shorter arc: the angle comes from the absolute dot product, and `o` is negated
// when the dot product is negative, since q and -q are the same rotation. Both inputs are expected
// to have unit length.
Quaternion& Quaternion::Slerp(const Quaternion& o, float t, Quaternion& out) const {
  const float c = x * o.x + y * o.y + z * o.z + w * o.w;
  const float k = std::fabs(c);
  float w0;
  float w1;
  // Nearly equal rotations use linear weights, because sin(a) would approach zero as a divisor.
  // This also catches k rounded above 1, which acos could not take.
  if (1.0f - k < 0.00001f) {
    w0 = 1.0f - t;
    w1 = t;
  } else {
    const double a = std::acos(static_cast<double>(k));
    const double s = std::sin(a);
    // At t = 0.5 and a of 90 degrees both weights are sin(45 degrees) / 1, about 0.707.
    w0 = static_cast<float>(std::sin(a - t * a) / s);
    w1 = static_cast<float>(std::sin(t * a) / s);
  }
  if (c < 0.0f) w1 = -w1;
  return out.Set(x * w0 + o.x * w1, y * w0 + o.y * w1, z * w0 + o.z * w1, w * w0 + o.w * w1);
}

// Assumes a unit quaternion. Used with the row vectors of TransformPoint, 90 degrees about z sends
// the x axis to (0, -1, 0), which is row 0.
Matrix4& Quaternion::ToMatrix(Matrix4& out) const {
  auto& e = out.m;
  e[0][0] = 1.0f - 2.0f * (y * y + z * z);
  e[0][1] = 2.0f * (x * y - z * w);
  e[0][2] = 2.0f * (x * z + y * w);
  e[0][3] = 0.0f;
  e[1][0] = 2.0f * (x * y + z * w);
  e[1][1] = 1.0f - 2.0f * (x * x + z * z);
  e[1][2] = 2.0f * (y * z - x * w);
  e[1][3] = 0.0f;
  e[2][0] = 2.0f * (x * z - y * w);
  e[2][1] = 2.0f * (y * z + x * w);
  e[2][2] = 1.0f - 2.0f * (x * x + y * y);
  e[2][3] = 0.0f;
  e[3][0] = e[3][1] = e[3][2] = 0.0f;
  e[3][3] = 1.0f;
  return out;
}

float Quaternion::Heading() const {
  // Row 0 of ToMatrix is the image of the x axis; the same expressions give the same bits.
  const float xp = 1.0f - 2.0f * (y * y + z * z);
  const float zp = 2.0f * (x * z + y * w);
  // A turn by an angle h about y gives xp = cos h and zp = sin h, so the result is h, within -pi
  // to pi.
  return static_cast<float>(std::atan2(static_cast<double>(zp), static_cast<double>(xp)));
}

// ---------------------------------------------------------------- Plane

Plane& Plane::FromPointNormal(const Vector3& point, const Vector3& normal) {
  a = normal.x;
  b = normal.y;
  c = normal.z;
  // Makes the plane equation zero at `point`: normal (0, 1, 0) through (0, 5, 0) gives d = -5.
  d = -Vector3::Dot(normal, point);
  return *this;
}

Plane& Plane::FromPoints(const Vector3& p0, const Vector3& p1, const Vector3& p2) {
  Vector3 e1, e2, n;
  Vector3::Subtract(e1, p1, p0);
  Vector3::Subtract(e2, p2, p0);
  // The operand order fixes the side the normal faces: (0, 0, 0), (1, 0, 0), (0, 1, 0) give (0, 0,
  // -1). Points on one line give a zero normal, which Normalize leaves as it is.
  Vector3::Cross(n, e2, e1);
  Vector3::Normalize(n, n);
  return FromPointNormal(p0, n);
}

// Divides by the squared length of the normal, so a unit normal leaves Distance unchanged. A zero
// or NaN normal yields 0.
float Plane::ScaledDistance(const Vector3& p) const {
  const float n2 = a * a + b * b + c * c;
  if (!(n2 > 1e-35f)) return 0.0f;
  return Distance(p) / n2;
}

// ---------------------------------------------------------------- geometry

int IntersectRaySphere(const Vector3& centre, float radius, const Vector3& origin, const Vector3& direction,
                       float& t) {
  Vector3 o;
  Vector3::Subtract(o, origin, centre);
  // h is half the linear coefficient of the quadratic in t, so the usual factors 2 and 4 drop out.
  const float h = Vector3::Dot(o, direction);
  const float q = Vector3::Dot(direction, direction);
  // A zero direction never reaches anything; dividing by it would make t NaN.
  if (!(q > 0.0f)) return 0;
  const float disc = h * h - (Vector3::Dot(o, o) - radius * radius) * q;
  // A ray that just touches has disc = 0 and counts as a hit. On a miss `t` keeps its old value.
  if (disc < 0.0f) return 0;
  const float root = std::sqrt(disc);
  const float t0 = (-h + root) / q;
  const float t1 = (-h - root) / q;
  // From (-3, 0, 0) along (1, 0, 0) at a unit sphere around the origin, disc = 9 - 8 = 1 and the
  // roots are 4 and 2, so t = 2. It counts in lengths of `direction` and is negative when the
  // nearer crossing lies behind the origin.
  t = t0 < t1 ? t0 : t1;
  return 1;
}

}  // namespace kvz
