// Vector, matrix, quaternion and plane arithmetic, the exact matrix placements the models and
// units depend on, and the renderer's lookup tables.
#include "render/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "render/math_tables.h"

namespace kvz {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// A tolerance of 0 selects exact float comparison, so small-integer results must match to the last
// bit; callers that involve roots or trigonometry pass a tolerance.
void ExpectVec(const Vector3& v, float x, float y, float z, float tolerance = 0.0f) {
  if (tolerance == 0.0f) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
  } else {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
  }
}

// Fills row by row: the fifth value lands in m[1][0]. At most 16 values may be given, since a
// seventeenth would index past the last row.
Matrix4 MakeMatrix(std::initializer_list<float> values) {
  Matrix4 m;
  int i = 0;
  // The comma operator runs after the assignment, so both subscripts use i before it moves on.
  for (float v : values) m.m[i / 4][i % 4] = v, ++i;
  return m;
}

// With a tolerance of 0 the difference must be zero, so the same helper also serves for exact
// comparison.
void ExpectMatrixNear(const Matrix4& a, const Matrix4& b, float tolerance) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << "element " << r << "," << c;
  }
}

// ---------------------------------------------------------------- Vector3

TEST(Vector3Test, ArithmeticWritesAndReturnsTheOutput) {
  const Vector3 a(1, 2, 3);
  const Vector3 b(4, -5, 6);
  Vector3 out;
  // Comparing addresses proves that the returned reference is the output itself and not a copy.
  EXPECT_EQ(&Vector3::Add(out, a, b), &out);
  ExpectVec(out, 5, -3, 9);
  ExpectVec(Vector3::Subtract(out, a, b), -3, 7, -3);
  ExpectVec(Vector3::Negate(out, a), -1, -2, -3);
  ExpectVec(Vector3::Scale(out, a, 2.0f), 2, 4, 6);
  // Scale also takes the factor before the vector; both argument orders are covered.
  ExpectVec(Vector3::Scale(out, -0.5f, b), -2, 2.5f, -3);
  ExpectVec(Vector3::Divide(out, b, 2.0f), 2, -2.5f, 3);
  EXPECT_EQ(Vector3::Dot(a, b), 4 - 10 + 18);
  EXPECT_EQ(Vector3::LengthSq(a), 14.0f);
  ExpectVec(Vector3::Cross(out, Vector3(1, 0, 0), Vector3(0, 1, 0)), 0, 0, 1);
  // The length of (0, 3, 4) is 5, hence 3/5 and 4/5.
  ExpectVec(Vector3::Normalize(out, Vector3(0, 3, 4)), 0, 0.6f, 0.8f, 1e-7f);
  // A vector without length must give zeros; dividing by its length would be 0/0, and the
  // resulting NaN fails any comparison.
  ExpectVec(Vector3::Normalize(out, Vector3()), 0, 0, 0);
}

TEST(Vector3Test, OutputMayAliasAnInput) {
  Vector3 v(1, 2, 3);
  // Cross must read its inputs before writing: if x were stored first, y would become 3*0 - 2*1 =
  // -2 instead of 3*0 - 1*1 = -1.
  Vector3::Cross(v, v, Vector3(0, 0, 1));  // (2, -1, 0)
  ExpectVec(v, 2, -1, 0);
  // Here the output is the second operand: 10 - 2, 10 - (-1), 10 - 0.
  Vector3::Subtract(v, Vector3(10, 10, 10), v);
  ExpectVec(v, 8, 11, 10);
}

// ---------------------------------------------------------------- Matrix4

TEST(Matrix4Test, PointsAreRowVectorsWithTheTranslationInRowThree) {
  Matrix4 m;
  Matrix4::SetIdentity(m);
  m.m[3][0] = 10;
  m.m[3][1] = 20;
  m.m[3][2] = 30;
  m.m[0][0] = 2;  // x axis doubled
  Vector3 out;
  // x is 1*2 + 10: the scale in the rows applies before the translation is added.
  ExpectVec(Matrix4::TransformPoint(m, Vector3(1, 2, 3), out), 12, 22, 33);
  // The same input as a direction: the translation row is ignored, leaving only the doubled x.
  ExpectVec(Matrix4::TransformVector(m, Vector3(1, 2, 3), out), 2, 2, 3);
  // The element layout is m[r][c] at index 4r + c.
  EXPECT_EQ(m.Data()[12], 10.0f);
  EXPECT_EQ(m.Data()[0], 2.0f);
}

TEST(Matrix4Test, MultiplyIsRowTimesColumnAndMayWriteOverAnInput) {
  const Matrix4 a = MakeMatrix({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  // b is not symmetric, so a swapped order shows: b x a would have 2 in its first element, not 4.
  const Matrix4 b = MakeMatrix({2, 0, 0, 0, 1, 1, 0, 0, 0, 0, 3, 0, 0, 0, 1, 1});
  Matrix4 out;
  Matrix4::Multiply(a, b, out);
  // out[0][0] = 1*2 + 2*1 + 3*0 + 4*0; out[0][2] = 3*3 + 4*1; out[3][3] = 16*1.
  EXPECT_EQ(out.m[0][0], 4.0f);
  EXPECT_EQ(out.m[0][1], 2.0f);
  EXPECT_EQ(out.m[0][2], 13.0f);
  EXPECT_EQ(out.m[0][3], 4.0f);
  EXPECT_EQ(out.m[3][0], 13 * 2 + 14 * 1.0f);
  EXPECT_EQ(out.m[3][2], 15 * 3 + 16 * 1.0f);
  Matrix4 c = a;
  // Writing over the left operand must give the same bits as a separate output, so the product
  // cannot be stored element by element while c is still being read.
  Matrix4::Multiply(c, b, c);
  ExpectMatrixNear(c, out, 0.0f);
  // Applying a x b to a point equals applying a, then b.
  Matrix4 ta = MakeMatrix({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1});
  // ta is a quarter turn plus 5 along x, tb moves 7 along y. They do not commute: ta first takes
  // (1, 2, 3) to (3, 1, 3) and then (3, 8, 3), while tb first would end at (-4, 1, 3).
  Matrix4 tb = MakeMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 7, 0, 1});
  Matrix4 tab;
  Matrix4::Multiply(ta, tb, tab);
  Vector3 p1, p2;
  Matrix4::TransformPoint(tb, Matrix4::TransformPoint(ta, Vector3(1, 2, 3), p1), p1);
  Matrix4::TransformPoint(tab, Vector3(1, 2, 3), p2);
  ExpectVec(p2, p1.x, p1.y, p1.z);
}

TEST(Matrix4Test, PointWTakesColumnThree) {
  Matrix4 m = MakeMatrix({1, 0, 0, 2, 0, 1, 0, 3, 0, 0, 1, 4, 0, 0, 0, 5});
  Vector3 out;
  float w = 0;
  // The point comes back undivided: w is 14 here, yet x, y and z stay 1. A caller that needs the
  // perspective divide does it itself.
  ExpectVec(Matrix4::TransformPointW(m, Vector3(1, 1, 1), out, w), 1, 1, 1);
  EXPECT_EQ(w, 2 + 3 + 4 + 5.0f);
}

TEST(Matrix4Test, RowsAndColumns) {
  const Matrix4 m = MakeMatrix({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  Vector3 v;
  ExpectVec(Matrix4::GetRow(v, m, 3), 13, 14, 15);
  ExpectVec(Matrix4::GetColumn(v, m, 1), 2, 6, 10);
  ExpectVec(Matrix4::GetColumn(v, m, 3), 4, 8, 12);
  // An index outside 0 to 3 gives a zero vector. v still holds (4, 8, 12) from the call before, so
  // the zeros are not leftovers.
  ExpectVec(Matrix4::GetRow(v, m, 4), 0, 0, 0);
  ExpectVec(Matrix4::GetColumn(v, m, -1), 0, 0, 0);
  Matrix4 z = m;
  Matrix4::SetZero(z);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(z.Data()[i], 0.0f);
}

TEST(Matrix4Test, Invert3x3PlacesTheCofactorsTransposedAndZeroesTheRest) {
  // The nines lie outside the 3 x 3 part and must influence neither the determinant nor the
  // inverse.
  Matrix4 m = MakeMatrix({2, 0, 1, 9, 1, 3, 0, 9, 0, 1, 4, 9, 9, 9, 9, 9});
  EXPECT_EQ(Matrix4::Determinant3x3(m), 2 * 12 - 0 + 1 * 1.0f);  // 25
  Matrix4 inv;
  ASSERT_EQ(Matrix4::Invert3x3(m, inv), 0);
  // inv[0][1] = (-1)^(1+0) minor(1, 0) / det = -(0*4 - 1*1) / 25.
  EXPECT_FLOAT_EQ(inv.m[0][1], 1.0f / 25);
  EXPECT_FLOAT_EQ(inv.m[1][0], -(1 * 4 - 0 * 0) / 25.0f);
  // The corner [3][3] is zeroed too, so this result is not an affine matrix by itself;
  // InvertAffine puts a 1 there.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(inv.m[i][3], 0.0f);
    EXPECT_EQ(inv.m[3][i], 0.0f);
  }
  // The 3 x 3 parts multiply to the identity.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      float sum = 0;
      for (int k = 0; k < 3; ++k) sum += m.m[r][k] * inv.m[k][c];
      EXPECT_NEAR(sum, r == c ? 1.0f : 0.0f, 1e-6f);
    }
  }
}

TEST(Matrix4Test, Invert3x3RefusesANearlySingularMatrixAndLeavesTheOutput) {
  Matrix4 m;
  Matrix4::SetIdentity(m);
  // The determinant is tiny but an ordinary float, and the inverse (1e7 on the diagonal) could be
  // represented; the refusal comes from a threshold, not from a division by zero.
  m.m[0][0] = 1e-7f;
  m.m[1][1] = 1e-7f;
  m.m[2][2] = 1e-7f;  // determinant 1e-21
  Matrix4 out = MakeMatrix({7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
  const Matrix4 before = out;
  // On failure the output must keep its sevens, so a caller has to look at the return value before
  // using it.
  EXPECT_EQ(Matrix4::Invert3x3(m, out), -1);
  ExpectMatrixNear(out, before, 0.0f);
}

TEST(Matrix4Test, InvertAffineUndoesARigidMotion) {
  Quaternion q;
  q.FromAxisAngle(Vector3(0, 1, 0), 0.7f);
  Matrix4 m;
  q.ToMatrix(m);
  m.m[3][0] = 5;
  m.m[3][1] = -2;
  m.m[3][2] = 9;
  Matrix4 inv;
  ASSERT_EQ(Matrix4::InvertAffine(m, inv), 0);
  Matrix4 product;
  // Multiplying by the inverse must cancel the translation as well as the turn, which a transposed
  // rotation alone would not do.
  Matrix4::Multiply(m, inv, product);
  Matrix4 identity;
  ExpectMatrixNear(product, Matrix4::SetIdentity(identity), 1e-6f);
  EXPECT_EQ(inv.m[3][3], 1.0f);
  EXPECT_EQ(inv.m[0][3], 0.0f);
  // In place as well.
  Matrix4 self = m;
  // The exact comparison shows that input and output may be the same matrix without changing a
  // bit.
  ASSERT_EQ(Matrix4::InvertAffine(self, self), 0);
  ExpectMatrixNear(self, inv, 0.0f);
}

// The return value tells the reasons apart: -1 for a corner that is not 1, -2 for other nonzero
// elements in column 3, -3 for a singular 3 x 3 part. The projection breaks the first two rules
// and gets -1, so the corner takes precedence.
TEST(Matrix4Test, InvertAffineRefusesNonAffineAndSingularMatrices) {
  struct Case {
    const char* name;
    Matrix4 m;
    int expected;
  };
  Matrix4 identity;
  Matrix4::SetIdentity(identity);
  Matrix4 projection = identity;  // a perspective projection: m[2][3] = 1, m[3][3] = 0
  projection.m[2][3] = 1;
  projection.m[3][3] = 0;
  Matrix4 column3 = identity;
  // 0.002 is refused and 0.0009 below is accepted, so the tolerance on column 3 lies between them.
  column3.m[1][3] = 0.002f;
  Matrix4 almostAffine = identity;
  almostAffine.m[1][3] = 0.0009f;
  almostAffine.m[3][3] = 1.0009f;
  Matrix4 flat = identity;  // a node scaled to nothing along y
  flat.m[1][1] = 0;
  const Case cases[] = {{"projection", projection, -1},
                        {"column 3", column3, -2},
                        {"within tolerance", almostAffine, 0},
                        {"zero scale", flat, -3}};
  for (const Case& c : cases) {
    Matrix4 out = MakeMatrix({3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3});
    EXPECT_EQ(Matrix4::InvertAffine(c.m, out), c.expected) << c.name;
    if (c.expected != 0) {
      // A refused matrix leaves the prefilled 3 in place; the accepted case overwrites it and is
      // not checked here.
      EXPECT_EQ(out.m[0][0], 3.0f) << c.name;
    }
  }
}

// ---------------------------------------------------------------- Quaternion

TEST(QuaternionTest, ToMatrixPlacesEveryElementAsBound) {
  // A non-unit quaternion with distinct components shows each element's formula.
  const Quaternion q(1, 2, 3, 4);
  Matrix4 m;
  q.ToMatrix(m);
  // The input is not normalised first: a unit quaternion would keep the diagonal between -1 and 1,
  // while here m[0][0] is 1 - 26 = -25. Mirrored elements differ (-20 against 28), so a transposed
  // matrix would fail.
  const Matrix4 expected = MakeMatrix({1 - 2 * (4 + 9), 2 * (2 - 12), 2 * (3 + 8), 0,   //
                                       2 * (2 + 12), 1 - 2 * (1 + 9), 2 * (6 - 4), 0,   //
                                       2 * (3 - 8), 2 * (6 + 4), 1 - 2 * (1 + 4), 0,    //
                                       0, 0, 0, 1});
  ExpectMatrixNear(m, expected, 0.0f);
}

TEST(QuaternionTest, QuarterTurnAboutYMapsXToZAndHasHeadingHalfPi) {
  Quaternion q;
  q.FromAxisAngle(Vector3(0, 1, 0), kPi / 2);
  EXPECT_NEAR(q.y, std::sqrt(0.5f), 1e-7f);
  EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-7f);
  Matrix4 m;
  q.ToMatrix(m);
  Vector3 row;
  // Points are row vectors, so row 0 is where the x axis goes.
  ExpectVec(Matrix4::GetRow(row, m, 0), 0, 0, 1, 1e-6f);
  EXPECT_NEAR(q.Heading(), kPi / 2, 1e-6f);
  // The angles stay between -pi and pi, so the heading can return the same number with no whole
  // turn between them.
  for (float a : {-3.0f, -1.0f, 0.0f, 0.5f, 2.5f}) {
    Quaternion h;
    EXPECT_NEAR(h.FromAxisAngle(Vector3(0, 1, 0), a).Heading(), a, 2e-6f) << a;
  }
}

TEST(QuaternionTest, HamiltonProductWithThisOnTheLeft) {
  Quaternion out;
  Quaternion(1, 0, 0, 0).Multiply(Quaternion(0, 1, 0, 0), out);  // i j = k
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.y, 0.0f);
  EXPECT_EQ(out.z, 1.0f);
  EXPECT_EQ(out.w, 0.0f);
  Quaternion(0, 1, 0, 0).Multiply(Quaternion(1, 0, 0, 0), out);  // j i = -k
  EXPECT_EQ(out.z, -1.0f);
  // x = 4*5 + 1*8 + 2*7 - 3*6, y = 4*6 - 1*7 + 2*8 + 3*5, z = 4*7 + 1*6 - 2*5 + 3*8, w = 32 - 5 - 12 - 21.
  const Quaternion p = Quaternion(1, 2, 3, 4) * Quaternion(5, 6, 7, 8);
  EXPECT_EQ(p.x, 24.0f);
  EXPECT_EQ(p.y, 48.0f);
  EXPECT_EQ(p.z, 48.0f);
  EXPECT_EQ(p.w, -6.0f);
  Quaternion a(1, 2, 3, 4);
  // The output is the left operand. w needs the old x, y and z (32 - 5 - 12 - 21), so storing x
  // early would spoil it.
  a.Multiply(Quaternion(5, 6, 7, 8), a);
  EXPECT_EQ(a.x, 24.0f);
  EXPECT_EQ(a.w, -6.0f);
}

TEST(QuaternionTest, MatrixOfAProductIsTheProductOfTheMatrices) {
  Quaternion a, b;
  a.FromAxisAngle(Vector3(0, 1, 0), 0.9f);
  // A second axis is essential: turns about one axis commute and would pass with the factors
  // swapped.
  b.FromAxisAngle(Vector3(1, 0, 0), -0.4f);
  Matrix4 ma, mb, mab, product;
  a.ToMatrix(ma);
  b.ToMatrix(mb);
  (a * b).ToMatrix(mab);
  // With row vectors the left factor acts first, so a * b turns by a and then by b.
  ExpectMatrixNear(mab, Matrix4::Multiply(ma, mb, product), 1e-6f);
}

TEST(QuaternionTest, PitchedYawTurnsTheXAxisTowardsTheBearing) {
  // The rocket muzzle: (1, 0, 0) turned by Qp x Qy, Qp a pitch of pi/7 about (0, 0, -1) and Qy
  // the yaw about (0, 1, 0), is (cos p cos yaw, sin p, cos p sin yaw).
  const float pitch = kPi / 7;
  for (float yaw : {0.0f, 0.8f, 2.0f, -1.3f}) {
    Quaternion qp, qy;
    qp.FromAxisAngle(Vector3(0, 0, -1), pitch);
    qy.FromAxisAngle(Vector3(0, 1, 0), yaw);
    Matrix4 m;
    (qp * qy).ToMatrix(m);
    Vector3 d;
    Matrix4::TransformPoint(m, Vector3(1, 0, 0), d);
    // The pitch lifts the x axis to (cos p, sin p, 0), then the yaw turns it and leaves y alone.
    // With the factors swapped, z would be sin yaw without the cos p.
    ExpectVec(d, std::cos(pitch) * std::cos(yaw), std::sin(pitch), std::cos(pitch) * std::sin(yaw), 1e-6f);
  }
}

TEST(QuaternionTest, SlerpEndsMiddleAndShorterArc) {
  Quaternion q;
  q.FromAxisAngle(Vector3(0, 1, 0), 1.2f);
  // The negated quaternion is the same rotation, so the blend must stay at q for any t; even at t
  // = 1 the result is q and not minusQ.
  const Quaternion minusQ(-q.x, -q.y, -q.z, -q.w);
  for (float t : {0.0f, 0.3f, 1.0f}) {
    Quaternion out;
    q.Slerp(minusQ, t, out);
    EXPECT_NEAR(out.x, q.x, 1e-6f);
    EXPECT_NEAR(out.y, q.y, 1e-6f);
    EXPECT_NEAR(out.z, q.z, 1e-6f);
    EXPECT_NEAR(out.w, q.w, 1e-6f);
  }
  const Quaternion identity;
  Quaternion turn;
  turn.FromAxisAngle(Vector3(0, 1, 0), kPi / 2);
  Quaternion mid;
  identity.Slerp(turn, 0.5f, mid);
  EXPECT_NEAR(mid.Heading(), kPi / 4, 1e-6f);
  // The blend keeps unit length; a plain average of these two would have a squared length of about
  // 0.854.
  EXPECT_NEAR(mid.x * mid.x + mid.y * mid.y + mid.z * mid.z + mid.w * mid.w, 1.0f, 1e-6f);
  Quaternion end;
  identity.Slerp(turn, 1.0f, end);
  EXPECT_NEAR(end.y, turn.y, 1e-6f);
  // The negated target is reached along the same (shorter) arc.
  Quaternion midNeg;
  identity.Slerp(Quaternion(-turn.x, -turn.y, -turn.z, -turn.w), 0.5f, midNeg);
  EXPECT_NEAR(midNeg.Heading(), kPi / 4, 1e-6f);
  Quaternion scaled;
  // The vector part is the axis times the factor (3 * 2 = 6) and w is stored as given; nothing is
  // normalised.
  scaled.SetScaledAxis(Vector3(1, 2, 3), 2, 0.5f);
  EXPECT_EQ(scaled.z, 6.0f);
  EXPECT_EQ(scaled.w, 0.5f);
}

// ---------------------------------------------------------------- Plane and rays

TEST(PlaneTest, FromPointsFacesAlongTheSecondEdgeCrossTheFirst) {
  Plane p;
  p.FromPoints(Vector3(0, 5, 0), Vector3(1, 5, 0), Vector3(0, 5, 1));  // (0,0,1) x (1,0,0) = (0,1,0)
  EXPECT_EQ(p.a, 0.0f);
  EXPECT_EQ(p.b, 1.0f);
  EXPECT_EQ(p.c, 0.0f);
  // d is minus the normal's dot product with a point of the plane, so Distance is zero on the
  // plane.
  EXPECT_EQ(p.d, -5.0f);
  EXPECT_EQ(p.Distance(Vector3(3, 8, -2)), 3.0f);
  EXPECT_TRUE(p.IsInFront(Vector3(0, 5, 0)));  // on the plane counts as in front
  EXPECT_FALSE(p.IsInFront(Vector3(0, 4.9f, 0)));
  Plane q;
  // Swapping the last two points flips the normal: the winding decides which side is the front.
  q.FromPoints(Vector3(0, 5, 0), Vector3(0, 5, 1), Vector3(1, 5, 0));
  EXPECT_EQ(q.b, -1.0f);
}

TEST(PlaneTest, ScaledDistanceDividesByTheSquaredNormal) {
  Plane p;
  // The normal keeps its length of 2, so d is -(2 * 1) and not the distance from the origin.
  p.FromPointNormal(Vector3(0, 1, 0), Vector3(0, 2, 0));
  EXPECT_EQ(p.d, -2.0f);
  // This gives 1.5, not the true distance 3: it is the multiple of the normal that leads from the
  // plane to the point, as 1.5 * (0, 2, 0) = (0, 3, 0).
  EXPECT_EQ(p.ScaledDistance(Vector3(0, 4, 0)), (2 * 4 - 2) / 4.0f);
  Plane zero;
  EXPECT_EQ(zero.ScaledDistance(Vector3(1, 2, 3)), 0.0f);
  Plane tiny;
  // The squared length is not zero in float, so a cutoff must catch it; without one the result
  // would be about 5e18.
  tiny.FromPointNormal(Vector3(), Vector3(1e-18f, 0, 0));  // squared length 1e-36
  EXPECT_EQ(tiny.ScaledDistance(Vector3(5, 0, 0)), 0.0f);
}

TEST(GeometryTest, RaySphere) {
  float t = 123;
  // From outside, towards the centre: the nearer surface point.
  EXPECT_EQ(IntersectRaySphere(Vector3(0, 0, 0), 2, Vector3(-10, 0, 0), Vector3(1, 0, 0), t), 1);
  EXPECT_FLOAT_EQ(t, 8.0f);
  // From the centre: the root behind the origin.
  EXPECT_EQ(IntersectRaySphere(Vector3(1, 1, 1), 3, Vector3(1, 1, 1), Vector3(0, 0, 2), t), 1);
  // t counts lengths of the direction, so a radius of 3 along a direction of length 2 gives roots
  // of -1.5 and 1.5. The smaller one is returned even when negative, so a caller that wants hits
  // ahead must test the sign.
  EXPECT_FLOAT_EQ(t, -1.5f);
  // This marker value shows that neither a miss nor a direction without length writes t.
  t = 123;
  EXPECT_EQ(IntersectRaySphere(Vector3(0, 0, 0), 1, Vector3(-10, 2, 0), Vector3(1, 0, 0), t), 0);
  EXPECT_EQ(IntersectRaySphere(Vector3(0, 0, 0), 1, Vector3(0, 0, 0), Vector3(0, 0, 0), t), 0);
  EXPECT_EQ(t, 123.0f);
}

TEST(ArgbColorTest, ChannelsSitInTheirBytes) {
  constexpr ArgbColor c = MakeArgb(0x80, 0xFF, 0x80, 0xC0);
  static_assert(c == 0x80FF80C0u);
  EXPECT_EQ(ArgbAlpha(c), 0x80u);
  EXPECT_EQ(ArgbRed(c), 0xFFu);
  EXPECT_EQ(ArgbGreen(c), 0x80u);
  EXPECT_EQ(ArgbBlue(c), 0xC0u);
}

// ---------------------------------------------------------------- tables

class LookupTableTest : public ::testing::Test {
 protected:
  // The tables are shared between tests; resetting them on both sides keeps one test's fill out of
  // the next, and the fog test depends on starting empty.
  void SetUp() override { ResetLookupTables(); }
  void TearDown() override { ResetLookupTables(); }
};

TEST_F(LookupTableTest, SineTableFollowsTheFloatAccumulatedAngle) {
  crInitSinTable();
  const CrLookupTables& t = LookupTables();
  const float step = 2.0f * kPi / 1024.0f;
  // The angle must be summed in float exactly as the table does it; i * step would round
  // differently and break the exact comparison.
  float a = 0.0f;
  int differFromExactAngle = 0;
  for (int i = 0; i < kSinTableSize; ++i) {
    EXPECT_EQ(t.sinTable[i], static_cast<float>(std::sin(static_cast<double>(a)))) << i;
    if (t.sinTable[i] != static_cast<float>(std::sin(2.0 * std::numbers::pi * i / 1024.0))) ++differFromExactAngle;
    a += step;
  }
  // The accumulation shows in the last bits of some entries.
  EXPECT_GT(differFromExactAngle, 0);
  EXPECT_EQ(t.sinTable[0], 0.0f);
  EXPECT_NEAR(t.sinTable[256], 1.0f, 1e-6f);
  EXPECT_NEAR(TableCos(t, 0), 1.0f, 1e-6f);
  // An index past the end wraps: 1792 & 1023 = 768, three quarters of a turn.
  EXPECT_NEAR(TableSin(t, 768 + 1024), -1.0f, 1e-6f);
  // The tolerance is wider because an angle error shows almost in full where the curve crosses
  // zero and hardly at all at its peak.
  EXPECT_NEAR(TableCos(t, 256), 0.0f, 1e-5f);
}

TEST_F(LookupTableTest, SquareRootTableCoversSquaresUpTo490000) {
  crInitSqrtTable();
  const CrLookupTables& t = LookupTables();
  float s = 0.0f;
  for (int i = 0; i < kSqrtTableSize; ++i) {
    EXPECT_EQ(t.sqrtTable[i], static_cast<float>(std::sqrt(static_cast<double>(s)))) << i;
    // The step is 490000 / 1024, exact in float. Above 262144 floats lie 1/32 apart, so from entry
    // 548 each addition loses 1/64: 476 losses, about 7.4, leave the last square near 489992.6.
    s += 478.515625f;
  }
  EXPECT_EQ(t.sqrtTable[0], 0.0f);
  // The float sum falls a few units short of 490000, and the last entry shows it.
  EXPECT_NEAR(t.sqrtTable[1024], 700.0f, 0.01f);
  EXPECT_LT(t.sqrtTable[1024], 700.0f);
  // At entry 512 the sum is still exact, being below 262144.
  EXPECT_NEAR(t.sqrtTable[512], std::sqrt(245000.0f), 1e-3f);
}

TEST_F(LookupTableTest, FogTableTruncatesThePowerCurve) {
  EXPECT_EQ(LookupTables().fogTable[0], 0);  // empty until the game tick fills it
  crInitFogTable(2.0f);
  const uint8_t* fog = LookupTables().fogTable;
  EXPECT_EQ(fog[0], 255);
  EXPECT_EQ(fog[128], 191);  // 255 x (1 - 0.25) = 191.25
  EXPECT_EQ(fog[255], 1);    // 255 x (1 - (255/256)^2) = 1.988
  // Neighbours may be equal, as truncation gives 254 for both entries 1 and 2.
  for (int i = 1; i < kFogTableSize; ++i) EXPECT_LE(fog[i], fog[i - 1]) << i;
  // The refill happens in the same table, so the pointer taken above sees the new values; exponent
  // 1 makes the curve a straight line.
  crInitFogTable(1.0f);
  EXPECT_EQ(fog[64], 191);  // 255 x 0.75
}

TEST_F(LookupTableTest, AnglesBecomeTableIndices) {
  EXPECT_EQ(SinTableIndex(0.0f), 0);
  EXPECT_EQ(SinTableIndex(kPi / 2) & 1023, 256);
  // -0.01 * 1024 / (2 pi) is about -1.63; rounding down would give -2.
  EXPECT_EQ(SinTableIndex(-0.01f), -1);  // truncation towards zero
  // About -162.97 truncates to -162, and the mask turns a negative index into its place one turn
  // later: 862.
  EXPECT_EQ(SinTableIndex(-1.0f) & 1023, 1024 - 162);
  // Converting a value beyond the range of int is undefined in C++, so huge angles and NaN must be
  // caught before the cast and give 0.
  EXPECT_EQ(SinTableIndex(1e30f), 0);
  EXPECT_EQ(SinTableIndex(std::nanf("")), 0);
  const CrLookupTables& t = LookupTables();
  // No crInitSinTable call precedes this, so the sines must be present after the fixture's reset.
  // The tolerance allows truncation to land one entry off, which costs only about 2e-5 at the
  // trough.
  EXPECT_NEAR(TableSin(t, SinTableIndex(-kPi / 2)), -1.0f, 1e-4f);
}

}  // namespace
}  // namespace kvz
