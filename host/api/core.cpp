/*
 * Implements the seam's application slot and its vector, point and matrix arithmetic. One shared
 * slot holds the running application: install fills or clears it, and get and doEvents read it.
 * Vectors and points are transformed through the matrix's two apply overloads, which treat
 * matrices as acting on column vectors. Operations that can meet a zero length or a singular
 * matrix report it through their return value and do not throw.
 */
#include "host/api/core.h"

#include <algorithm>

namespace host {

HostError::HostError(const std::string& what) : std::runtime_error(what) {}
HostError::~HostError() = default;
Base::~Base() = default;

namespace {
// Returning a reference lets get and install share one slot, which is built on first use and so is
// ready even during static initialisation.
Ptr<Application>& installedApplication() {
  static Ptr<Application> app;
  return app;
}
}  // namespace

Ptr<Application> Application::get() { return installedApplication(); }
void Application::install(Ptr<Application> app) { installedApplication() = std::move(app); }

void doEvents() {
  // The local handle keeps the application alive for the whole call, even if event handling
  // replaces the installed one.
  if (auto app = Application::get()) app->doEvents();
}

// ---- Vector3D and Point3D

bool Vector3D::normalize() {
  double len = length();
  if (len <= 0.0) return false;
  x /= len;
  y /= len;
  z /= len;
  return true;
}

double Vector3D::angleTo(const Vector3D& o) const {
  double l = length() * o.length();
  if (l <= 0.0) return 0.0;
  // Rounding can push the quotient just past 1 for aligned vectors, and acos would then return
  // NaN.
  double c = std::clamp(dotProduct(o) / l, -1.0, 1.0);
  return std::acos(c);
}

bool Vector3D::isParallelTo(const Vector3D& o, double tolerance) const {
  double l = length() * o.length();
  if (l <= 0.0) return false;
  // This ratio is the sine of the angle, so tolerance is not a length, and opposite vectors such
  // as (2,0,0) and (-3,0,0) count as parallel.
  return crossProduct(o).length() / l <= tolerance;
}

bool Vector3D::isPerpendicularTo(const Vector3D& o, double tolerance) const {
  double l = length() * o.length();
  if (l <= 0.0) return false;
  return std::abs(dotProduct(o)) / l <= tolerance;
}

bool Vector3D::isEqualTo(const Vector3D& o, double tolerance) const {
  return std::abs(x - o.x) <= tolerance && std::abs(y - o.y) <= tolerance && std::abs(z - o.z) <= tolerance;
}

bool Vector3D::transformBy(const Matrix3D& m) {
  *this = m.apply(*this);
  return true;
}

bool Point3D::transformBy(const Matrix3D& m) {
  *this = m.apply(*this);
  return true;
}

// ---- Matrix3D

Matrix3D::Matrix3D() { setToIdentity(); }

bool Matrix3D::setToIdentity() {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m_[r][c] = (r == c) ? 1.0 : 0.0;
  return true;
}

double Matrix3D::determinant() const {
  // Affine: the last row is (0 0 0 1), so the determinant is that of the 3x3 block.
  const auto& a = m_;
  return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
         a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

bool Matrix3D::invert() {
  // General 4x4 inverse by Gauss-Jordan elimination with partial pivoting.
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // The right half starts as identity; once the left half is reduced to identity, the right
      // half holds the inverse.
      a[r][c] = m_[r][c];
      a[r][c + 4] = (r == c) ? 1.0 : 0.0;
    }
  for (int col = 0; col < 4; ++col) {
    int piv = col;
    // Taking the largest entry also handles a zero on the diagonal, as in a quarter turn about z.
    for (int r = col + 1; r < 4; ++r)
      if (std::abs(a[r][col]) > std::abs(a[piv][col])) piv = r;
    if (std::abs(a[piv][col]) < 1e-15) return false;
    if (piv != col)
      for (int c = 0; c < 8; ++c) std::swap(a[piv][c], a[col][c]);
    // Saved first, because the loop overwrites the pivot cell with 1.
    double d = a[col][col];
    for (int c = 0; c < 8; ++c) a[col][c] /= d;
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      double f = a[r][col];
      if (f == 0.0) continue;
      for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
    }
  }
  // m_ is written only here, after every pivot has passed.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m_[r][c] = a[r][c + 4];
  return true;
}

bool Matrix3D::transformBy(const Matrix3D& other) {
  // A separate result is needed because m_ is read throughout, and other may be this same matrix.
  std::array<std::array<double, 4>, 4> out{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double s = 0;
      // With a shift of (1,0,0) here and a quarter turn about z in other, the origin ends at
      // (0,1,0).
      for (int k = 0; k < 4; ++k) s += other.m_[r][k] * m_[k][c];
      out[r][c] = s;
    }
  m_ = out;
  return true;
}

bool Matrix3D::setWithCoordinateSystem(const Point3D& origin, const Vector3D& xAxis, const Vector3D& yAxis,
                                       const Vector3D& zAxis) {
  // Restores the last row to 0 0 0 1, which the assignments below leave alone.
  setToIdentity();
  const Vector3D axes[3] = {xAxis, yAxis, zAxis};
  for (int c = 0; c < 3; ++c) {
    m_[0][c] = axes[c].x;
    m_[1][c] = axes[c].y;
    m_[2][c] = axes[c].z;
  }
  m_[0][3] = origin.x;
  m_[1][3] = origin.y;
  m_[2][3] = origin.z;
  return true;
}

void Matrix3D::getAsCoordinateSystem(Point3D& origin, Vector3D& xAxis, Vector3D& yAxis, Vector3D& zAxis) const {
  origin = {m_[0][3], m_[1][3], m_[2][3]};
  xAxis = {m_[0][0], m_[1][0], m_[2][0]};
  yAxis = {m_[0][1], m_[1][1], m_[2][1]};
  zAxis = {m_[0][2], m_[1][2], m_[2][2]};
}

Point3D Matrix3D::apply(const Point3D& p) const {
  return {m_[0][0] * p.x + m_[0][1] * p.y + m_[0][2] * p.z + m_[0][3],
          m_[1][0] * p.x + m_[1][1] * p.y + m_[1][2] * p.z + m_[1][3],
          m_[2][0] * p.x + m_[2][1] * p.y + m_[2][2] * p.z + m_[2][3]};
}

Vector3D Matrix3D::apply(const Vector3D& v) const {
  return {m_[0][0] * v.x + m_[0][1] * v.y + m_[0][2] * v.z, m_[1][0] * v.x + m_[1][1] * v.y + m_[1][2] * v.z,
          m_[2][0] * v.x + m_[2][1] * v.y + m_[2][2] * v.z};
}

}  // namespace host
