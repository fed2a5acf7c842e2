// The host seam, core part: handles, errors, geometry values, collections, the application and its user
// interface. Add-in code sees the host only through host/api; host/sim implements it.
#pragma once

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

// ---- Handles and errors -------------------------------------------------------------------------------------

template <class T>
using Ptr = std::shared_ptr<T>;

// A host call that fails, or use of an object whose owner is gone.
class HostError : public std::runtime_error {
 public:
  explicit HostError(const std::string& what);
  ~HostError() override;
};

// Every object the host hands out. `objectType` is the host's type name ("adsk::fusion::BRepFace" style).
class Base {
 public:
  virtual ~Base();
  virtual std::string objectType() const = 0;
  // False once the object's owner is gone (a closed dialog's input, a deleted operation).
  virtual bool isValid() const { return true; }
};

// Checked down-cast of a host object; null when it is not a T.
template <class T, class U>
Ptr<T> cast(const Ptr<U>& p) {
  return std::dynamic_pointer_cast<T>(p);
}

// ---- Geometry values (centimetres, radians) -----------------------------------------------------------------
// Getters return these by value: a caller owns its copy and may transform it in place.

class Matrix3D;

struct Vector3D {
  double x = 0, y = 0, z = 0;

  static Vector3D create(double x = 0, double y = 0, double z = 0) { return {x, y, z}; }
  double length() const { return std::sqrt(x * x + y * y + z * z); }
  // False when the vector has no length (it is then left unchanged).
  bool normalize();
  double dotProduct(const Vector3D& o) const { return x * o.x + y * o.y + z * o.z; }
  Vector3D crossProduct(const Vector3D& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  bool scaleBy(double s) {
    x *= s;
    y *= s;
    z *= s;
    return true;
  }
  bool add(const Vector3D& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return true;
  }
  bool subtract(const Vector3D& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return true;
  }
  // Angle to another vector, radians in [0, pi]; 0 when either has no length.
  double angleTo(const Vector3D& o) const;
  bool isParallelTo(const Vector3D& o, double tolerance = 1e-9) const;
  bool isPerpendicularTo(const Vector3D& o, double tolerance = 1e-9) const;
  bool isEqualTo(const Vector3D& o, double tolerance = 1e-9) const;
  // Rotation and scale of the matrix; its translation does not apply to a vector.
  bool transformBy(const Matrix3D& m);
  Vector3D copy() const { return *this; }
};

struct Point3D {
  double x = 0, y = 0, z = 0;

  static Point3D create(double x = 0, double y = 0, double z = 0) { return {x, y, z}; }
  double distanceTo(const Point3D& o) const {
    return std::sqrt((x - o.x) * (x - o.x) + (y - o.y) * (y - o.y) + (z - o.z) * (z - o.z));
  }
  Vector3D vectorTo(const Point3D& o) const { return {o.x - x, o.y - y, o.z - z}; }
  bool translateBy(const Vector3D& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return true;
  }
  bool isEqualTo(const Point3D& o, double tolerance = 1e-9) const { return distanceTo(o) <= tolerance; }
  bool transformBy(const Matrix3D& m);
  Point3D copy() const { return *this; }
};

// A 4x4 affine transform, row-major: cell(r, c). Column 3 holds the translation.
class Matrix3D {
 public:
  Matrix3D();  // identity
  static Matrix3D create() { return Matrix3D(); }

  double getCell(int row, int col) const { return m_[row][col]; }
  bool setCell(int row, int col, double v) {
    m_[row][col] = v;
    return true;
  }
  bool setToIdentity();
  // False when the matrix is singular (it is then left unchanged).
  bool invert();
  // This becomes other * this: this transform first, then other.
  bool transformBy(const Matrix3D& other);
  double determinant() const;
  Matrix3D copy() const { return *this; }

  Vector3D translation() const { return {m_[0][3], m_[1][3], m_[2][3]}; }
  void setTranslation(const Vector3D& t) {
    m_[0][3] = t.x;
    m_[1][3] = t.y;
    m_[2][3] = t.z;
  }
  // The transform that takes the model's axes to a frame with this origin and these axes.
  bool setWithCoordinateSystem(const Point3D& origin, const Vector3D& xAxis, const Vector3D& yAxis,
                               const Vector3D& zAxis);
  void getAsCoordinateSystem(Point3D& origin, Vector3D& xAxis, Vector3D& yAxis, Vector3D& zAxis) const;

  Point3D apply(const Point3D& p) const;
  Vector3D apply(const Vector3D& v) const;

 private:
  std::array<std::array<double, 4>, 4> m_;
};

// ---- Collections and small values ---------------------------------------------------------------------------

// An ordered list of host objects, as the host's ObjectCollection.
class ObjectCollection {
 public:
  static Ptr<ObjectCollection> create() { return std::make_shared<ObjectCollection>(); }
  size_t count() const { return items_.size(); }
  Ptr<Base> item(size_t i) const { return i < items_.size() ? items_[i] : nullptr; }
  bool add(const Ptr<Base>& o) {
    if (!o) return false;
    items_.push_back(o);
    return true;
  }
  bool removeByIndex(size_t i) {
    if (i >= items_.size()) return false;
    items_.erase(items_.begin() + static_cast<long>(i));
    return true;
  }
  bool clear() {
    items_.clear();
    return true;
  }
  const std::vector<Ptr<Base>>& items() const { return items_; }

 private:
  std::vector<Ptr<Base>> items_;
};

// A value handed to an input or parameter: a real (internal units) or an expression text.
class ValueInput {
 public:
  enum class Kind { Real, String, Boolean };
  static ValueInput createByReal(double v) { return ValueInput(Kind::Real, v, "", false); }
  static ValueInput createByString(const std::string& s) { return ValueInput(Kind::String, 0, s, false); }
  static ValueInput createByBoolean(bool b) { return ValueInput(Kind::Boolean, 0, "", b); }
  Kind valueType() const { return kind_; }
  double realValue() const { return real_; }
  const std::string& stringValue() const { return text_; }
  bool booleanValue() const { return bool_; }

 private:
  ValueInput(Kind k, double r, std::string s, bool b) : kind_(k), real_(r), text_(std::move(s)), bool_(b) {}
  Kind kind_;
  double real_;
  std::string text_;
  bool bool_;
};

class URL {
 public:
  static Ptr<URL> create(const std::string& text) { return std::make_shared<URL>(text); }
  explicit URL(std::string text) : text_(std::move(text)) {}
  const std::string& toString() const { return text_; }

 private:
  std::string text_;
};

// ---- Documents and products ---------------------------------------------------------------------------------

class Product : public Base {
 public:
  // "DesignProductType", "CAMProductType".
  virtual std::string productType() const = 0;
};

class Products : public Base {
 public:
  std::string objectType() const override { return "adsk::core::Products"; }
  virtual size_t count() const = 0;
  virtual Ptr<Product> item(size_t i) const = 0;
  virtual Ptr<Product> itemByProductType(const std::string& type) const = 0;
};

class Document : public Base {
 public:
  std::string objectType() const override { return "adsk::core::Document"; }
  virtual std::string name() const = 0;
  virtual Ptr<Products> products() const = 0;
};

// ---- Application and user interface -------------------------------------------------------------------------

class CommandDefinitions;
class Workspaces;
class ProgressDialog;
class Selections;

enum class MessageBoxButtonTypes {
  OKButtonType = 0,
  OKCancelButtonType = 1,
  RetryCancelButtonType = 2,
  YesNoButtonType = 3,
  YesNoCancelButtonType = 4
};
enum class MessageBoxIconTypes {
  NoIconIconType = 0,
  QuestionIconType = 1,
  InformationIconType = 2,
  WarningIconType = 3,
  CriticalIconType = 4
};
enum class DialogResults { DialogError = -1, DialogOK = 0, DialogCancel = 1, DialogNo = 2, DialogYes = 3 };

// The host's user interface; its collections and inputs are declared in ui.h.
class UserInterface : public Base {
 public:
  std::string objectType() const override { return "adsk::core::UserInterface"; }
  // A modal message; an empty title shows the host's default title.
  virtual DialogResults messageBox(const std::string& text, const std::string& title = "",
                                   MessageBoxButtonTypes buttons = MessageBoxButtonTypes::OKButtonType,
                                   MessageBoxIconTypes icon = MessageBoxIconTypes::NoIconIconType) = 0;
  virtual Ptr<CommandDefinitions> commandDefinitions() = 0;
  virtual Ptr<Workspaces> workspaces() = 0;
  virtual Ptr<ProgressDialog> createProgressDialog() = 0;
  virtual Ptr<Selections> activeSelections() = 0;
};

class Application : public Base {
 public:
  std::string objectType() const override { return "adsk::core::Application"; }
  // The running host's application; null before a host is installed.
  static Ptr<Application> get();
  // Called once by the host when it starts, and with null when it shuts down.
  static void install(Ptr<Application> app);

  // Null when the host runs without a user interface.
  virtual Ptr<UserInterface> userInterface() = 0;
  virtual Ptr<Document> activeDocument() = 0;
  virtual Ptr<Product> activeProduct() = 0;
  // Lets the host process pending events (the host's doEvents).
  virtual void doEvents() = 0;
};

// Shorthand for the host's adsk.doEvents().
void doEvents();

}  // namespace host
