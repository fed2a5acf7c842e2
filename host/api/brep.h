// The host seam, design part: the design and its components and occurrences, B-rep topology (bodies, faces,
// loops, co-edges, edges, vertices), surface and curve geometry, evaluators, bounding boxes, entity tokens, ray
// casting, sketches and the measure manager. Lengths in centimetres, angles in radians, model coordinates.
#pragma once

#include <string>
#include <vector>

#include "host/api/core.h"

namespace host {

class CurveEvaluator3D;
class SurfaceEvaluator;
class BRepBody;
class BRepFace;
class BRepLoop;
class BRepCoEdge;
class BRepEdge;
class BRepVertex;
class Component;
class Occurrence;
class Design;
class Sketches;

// ---- Small values ---------------------------------------------------------------------------------------------

struct Point2D {
  double x = 0, y = 0;
  static Point2D create(double x = 0, double y = 0) { return {x, y}; }
  Point2D copy() const { return *this; }
};

// An axis-aligned box in parameter space.
class BoundingBox2D {
 public:
  BoundingBox2D() = default;
  BoundingBox2D(Point2D mn, Point2D mx) : min_(mn), max_(mx) {}
  static BoundingBox2D create(Point2D mn, Point2D mx) { return {mn, mx}; }
  Point2D minPoint() const { return min_; }
  Point2D maxPoint() const { return max_; }

 private:
  Point2D min_, max_;
};

// An axis-aligned box in model space. The host's boxes are tight: no tolerance margin around the geometry.
class BoundingBox3D {
 public:
  BoundingBox3D() = default;
  BoundingBox3D(const Point3D& mn, const Point3D& mx) : min_(mn), max_(mx) {}
  static Ptr<BoundingBox3D> create(const Point3D& mn, const Point3D& mx) {
    return std::make_shared<BoundingBox3D>(mn, mx);
  }
  Point3D minPoint() const { return min_; }
  Point3D maxPoint() const { return max_; }
  void setMinPoint(const Point3D& p) { min_ = p; }
  void setMaxPoint(const Point3D& p) { max_ = p; }
  // Inclusive of the box's faces.
  bool contains(const Point3D& p) const {
    return p.x >= min_.x && p.x <= max_.x && p.y >= min_.y && p.y <= max_.y && p.z >= min_.z && p.z <= max_.z;
  }
  // Grows the box to hold the point.
  bool expand(const Point3D& p);
  bool combine(const BoundingBox3D& other);
  bool intersects(const BoundingBox3D& other) const;
  Ptr<BoundingBox3D> copy() const { return std::make_shared<BoundingBox3D>(*this); }

 private:
  Point3D min_, max_;
};

// ---- Enumerations (the host's numbers) --------------------------------------------------------------------------

enum class SurfaceTypes {
  PlaneSurfaceType = 0,
  CylinderSurfaceType = 1,
  ConeSurfaceType = 2,
  SphereSurfaceType = 3,
  TorusSurfaceType = 4,
  EllipticalCylinderSurfaceType = 5,
  EllipticalConeSurfaceType = 6,
  NurbsSurfaceType = 7,
};

enum class Curve3DTypes {
  Line3DCurveType = 0,
  Arc3DCurveType = 1,
  Circle3DCurveType = 2,
  Ellipse3DCurveType = 3,
  EllipticalArc3DCurveType = 4,
  InfiniteLine3DCurveType = 5,
  NurbsCurve3DCurveType = 6,
};

enum class BRepEntityTypes {
  BRepBodyEntityType = 0,
  BRepFaceEntityType = 1,
  BRepEdgeEntityType = 2,
  BRepVertexEntityType = 3,
};

// ---- Curve geometry ---------------------------------------------------------------------------------------------
// Fresh copies: a caller may keep or change one without touching the edge it came from. Each curve carries the
// evaluator of the entity it came from (null for a curve made by the caller).

class Curve3D : public Base {
 public:
  virtual Curve3DTypes curveType() const = 0;
  Ptr<CurveEvaluator3D> evaluator() const { return evaluator_; }
  // Host side: the evaluator of the entity this curve was read from.
  void setEvaluator(Ptr<CurveEvaluator3D> e) { evaluator_ = std::move(e); }

 private:
  Ptr<CurveEvaluator3D> evaluator_;
};

class Line3D : public Curve3D {
 public:
  Line3D(const Point3D& s, const Point3D& e) : start_(s), end_(e) {}
  static std::string classType() { return "adsk::core::Line3D"; }
  std::string objectType() const override { return classType(); }
  Curve3DTypes curveType() const override { return Curve3DTypes::Line3DCurveType; }
  Point3D startPoint() const { return start_; }
  Point3D endPoint() const { return end_; }

 private:
  Point3D start_, end_;
};

// A full circle. A trimmed circle is an Arc3D.
class Circle3D : public Curve3D {
 public:
  Circle3D(const Point3D& c, const Vector3D& n, double r) : center_(c), normal_(n), radius_(r) {}
  static std::string classType() { return "adsk::core::Circle3D"; }
  std::string objectType() const override { return classType(); }
  Curve3DTypes curveType() const override { return Curve3DTypes::Circle3DCurveType; }
  Point3D center() const { return center_; }
  Vector3D normal() const { return normal_; }
  double radius() const { return radius_; }

 private:
  Point3D center_;
  Vector3D normal_;
  double radius_;
};

class Arc3D : public Curve3D {
 public:
  Arc3D(const Point3D& c, const Vector3D& n, const Vector3D& ref, double r, double a0, double a1, const Point3D& s,
        const Point3D& e)
      : center_(c), normal_(n), ref_(ref), radius_(r), start_angle_(a0), end_angle_(a1), start_(s), end_(e) {}
  static std::string classType() { return "adsk::core::Arc3D"; }
  std::string objectType() const override { return classType(); }
  Curve3DTypes curveType() const override { return Curve3DTypes::Arc3DCurveType; }
  Point3D center() const { return center_; }
  Vector3D normal() const { return normal_; }
  // Direction of angle 0 in the arc's plane.
  Vector3D referenceVector() const { return ref_; }
  double radius() const { return radius_; }
  double startAngle() const { return start_angle_; }
  double endAngle() const { return end_angle_; }
  Point3D startPoint() const { return start_; }
  Point3D endPoint() const { return end_; }

 private:
  Point3D center_;
  Vector3D normal_, ref_;
  double radius_, start_angle_, end_angle_;
  Point3D start_, end_;
};

class Ellipse3D : public Curve3D {
 public:
  Ellipse3D(const Point3D& c, const Vector3D& n, const Vector3D& major, double rMajor, double rMinor)
      : center_(c), normal_(n), major_(major), major_radius_(rMajor), minor_radius_(rMinor) {}
  static std::string classType() { return "adsk::core::Ellipse3D"; }
  std::string objectType() const override { return classType(); }
  Curve3DTypes curveType() const override { return Curve3DTypes::Ellipse3DCurveType; }
  Point3D center() const { return center_; }
  Vector3D normal() const { return normal_; }
  Vector3D majorAxis() const { return major_; }
  double majorRadius() const { return major_radius_; }
  double minorRadius() const { return minor_radius_; }

 private:
  Point3D center_;
  Vector3D normal_, major_;
  double major_radius_, minor_radius_;
};

class EllipticalArc3D : public Curve3D {
 public:
  EllipticalArc3D(const Point3D& c, const Vector3D& n, const Vector3D& major, double rMajor, double rMinor, double a0,
                  double a1)
      : center_(c),
        normal_(n),
        major_(major),
        major_radius_(rMajor),
        minor_radius_(rMinor),
        start_angle_(a0),
        end_angle_(a1) {}
  static std::string classType() { return "adsk::core::EllipticalArc3D"; }
  std::string objectType() const override { return classType(); }
  Curve3DTypes curveType() const override { return Curve3DTypes::EllipticalArc3DCurveType; }
  Point3D center() const { return center_; }
  Vector3D normal() const { return normal_; }
  Vector3D majorAxis() const { return major_; }
  double majorRadius() const { return major_radius_; }
  double minorRadius() const { return minor_radius_; }
  double startAngle() const { return start_angle_; }
  double endAngle() const { return end_angle_; }

 private:
  Point3D center_;
  Vector3D normal_, major_;
  double major_radius_, minor_radius_, start_angle_, end_angle_;
};

// Any other curve, as the host's NURBS form.
class NurbsCurve3D : public Curve3D {
 public:
  NurbsCurve3D(int degree, std::vector<Point3D> poles, std::vector<double> knots, std::vector<double> weights,
               bool periodic)
      : degree_(degree),
        poles_(std::move(poles)),
        knots_(std::move(knots)),
        weights_(std::move(weights)),
        periodic_(periodic) {}
  static std::string classType() { return "adsk::core::NurbsCurve3D"; }
  std::string objectType() const override { return classType(); }
  Curve3DTypes curveType() const override { return Curve3DTypes::NurbsCurve3DCurveType; }
  int degree() const { return degree_; }
  size_t controlPointCount() const { return poles_.size(); }
  std::vector<Point3D> controlPoints() const { return poles_; }
  std::vector<double> knots() const { return knots_; }
  // Empty when the curve is not rational.
  std::vector<double> weights() const { return weights_; }
  bool isRational() const { return !weights_.empty(); }
  bool isPeriodic() const { return periodic_; }

 private:
  int degree_;
  std::vector<Point3D> poles_;
  std::vector<double> knots_, weights_;
  bool periodic_;
};

// ---- Surface geometry -------------------------------------------------------------------------------------------
// Fresh copies, as curves. Axes and normals are the surface's own: a face's outward normal comes from its evaluator.

class Surface : public Base {
 public:
  virtual SurfaceTypes surfaceType() const = 0;
  Ptr<SurfaceEvaluator> evaluator() const { return evaluator_; }
  void setEvaluator(Ptr<SurfaceEvaluator> e) { evaluator_ = std::move(e); }

 private:
  Ptr<SurfaceEvaluator> evaluator_;
};

class Plane : public Surface {
 public:
  Plane(const Point3D& o, const Vector3D& n, const Vector3D& u, const Vector3D& v)
      : origin_(o), normal_(n), u_(u), v_(v) {}
  static Ptr<Plane> create(const Point3D& origin, const Vector3D& normal);
  static std::string classType() { return "adsk::core::Plane"; }
  std::string objectType() const override { return classType(); }
  SurfaceTypes surfaceType() const override { return SurfaceTypes::PlaneSurfaceType; }
  Point3D origin() const { return origin_; }
  Vector3D normal() const { return normal_; }
  Vector3D uDirection() const { return u_; }
  Vector3D vDirection() const { return v_; }

 private:
  Point3D origin_;
  Vector3D normal_, u_, v_;
};

class Cylinder : public Surface {
 public:
  Cylinder(const Point3D& o, const Vector3D& axis, double r) : origin_(o), axis_(axis), radius_(r) {}
  static std::string classType() { return "adsk::core::Cylinder"; }
  std::string objectType() const override { return classType(); }
  SurfaceTypes surfaceType() const override { return SurfaceTypes::CylinderSurfaceType; }
  // A point on the axis.
  Point3D origin() const { return origin_; }
  Vector3D axis() const { return axis_; }
  double radius() const { return radius_; }

 private:
  Point3D origin_;
  Vector3D axis_;
  double radius_;
};

class Cone : public Surface {
 public:
  Cone(const Point3D& o, const Vector3D& axis, double r, double halfAngle)
      : origin_(o), axis_(axis), radius_(r), half_angle_(halfAngle) {}
  static std::string classType() { return "adsk::core::Cone"; }
  std::string objectType() const override { return classType(); }
  SurfaceTypes surfaceType() const override { return SurfaceTypes::ConeSurfaceType; }
  // The point on the axis where the radius is `radius`.
  Point3D origin() const { return origin_; }
  Vector3D axis() const { return axis_; }
  double radius() const { return radius_; }
  // Radians; the radius grows along +axis when positive.
  double halfAngle() const { return half_angle_; }

 private:
  Point3D origin_;
  Vector3D axis_;
  double radius_, half_angle_;
};

class Sphere : public Surface {
 public:
  Sphere(const Point3D& o, double r) : origin_(o), radius_(r) {}
  static std::string classType() { return "adsk::core::Sphere"; }
  std::string objectType() const override { return classType(); }
  SurfaceTypes surfaceType() const override { return SurfaceTypes::SphereSurfaceType; }
  Point3D origin() const { return origin_; }
  double radius() const { return radius_; }

 private:
  Point3D origin_;
  double radius_;
};

class Torus : public Surface {
 public:
  Torus(const Point3D& o, const Vector3D& axis, double major, double minor)
      : origin_(o), axis_(axis), major_(major), minor_(minor) {}
  static std::string classType() { return "adsk::core::Torus"; }
  std::string objectType() const override { return classType(); }
  SurfaceTypes surfaceType() const override { return SurfaceTypes::TorusSurfaceType; }
  Point3D origin() const { return origin_; }
  Vector3D axis() const { return axis_; }
  double majorRadius() const { return major_; }
  double minorRadius() const { return minor_; }

 private:
  Point3D origin_;
  Vector3D axis_;
  double major_, minor_;
};

class EllipticalCylinder : public Surface {
 public:
  EllipticalCylinder(const Point3D& o, const Vector3D& axis, const Vector3D& major, double rMajor, double rMinor)
      : origin_(o), axis_(axis), major_(major), major_radius_(rMajor), minor_radius_(rMinor) {}
  static std::string classType() { return "adsk::core::EllipticalCylinder"; }
  std::string objectType() const override { return classType(); }
  SurfaceTypes surfaceType() const override { return SurfaceTypes::EllipticalCylinderSurfaceType; }
  Point3D origin() const { return origin_; }
  Vector3D axis() const { return axis_; }
  Vector3D majorAxis() const { return major_; }
  double majorRadius() const { return major_radius_; }
  double minorRadius() const { return minor_radius_; }

 private:
  Point3D origin_;
  Vector3D axis_, major_;
  double major_radius_, minor_radius_;
};

class EllipticalCone : public Surface {
 public:
  EllipticalCone(const Point3D& o, const Vector3D& axis, const Vector3D& major, double rMajor, double rMinor,
                 double halfAngle)
      : origin_(o), axis_(axis), major_(major), major_radius_(rMajor), minor_radius_(rMinor), half_angle_(halfAngle) {}
  static std::string classType() { return "adsk::core::EllipticalCone"; }
  std::string objectType() const override { return classType(); }
  SurfaceTypes surfaceType() const override { return SurfaceTypes::EllipticalConeSurfaceType; }
  Point3D origin() const { return origin_; }
  Vector3D axis() const { return axis_; }
  Vector3D majorAxis() const { return major_; }
  double majorRadius() const { return major_radius_; }
  double minorRadius() const { return minor_radius_; }
  double halfAngle() const { return half_angle_; }

 private:
  Point3D origin_;
  Vector3D axis_, major_;
  double major_radius_, minor_radius_, half_angle_;
};

// Any other surface (B-spline, Bezier, swept, offset), as the host's NURBS form.
class NurbsSurface : public Surface {
 public:
  NurbsSurface(int degreeU, int degreeV, size_t countU, size_t countV, bool rational)
      : degree_u_(degreeU), degree_v_(degreeV), count_u_(countU), count_v_(countV), rational_(rational) {}
  static std::string classType() { return "adsk::core::NurbsSurface"; }
  std::string objectType() const override { return classType(); }
  SurfaceTypes surfaceType() const override { return SurfaceTypes::NurbsSurfaceType; }
  int degreeU() const { return degree_u_; }
  int degreeV() const { return degree_v_; }
  size_t controlPointCountU() const { return count_u_; }
  size_t controlPointCountV() const { return count_v_; }
  bool isRational() const { return rational_; }

 private:
  int degree_u_, degree_v_;
  size_t count_u_, count_v_;
  bool rational_;
};

// ---- Evaluators -----------------------------------------------------------------------------------------------
// Calls that may fail return false and leave their out-parameters unchanged.

// An edge's curve in the edge's own parametrisation (the co-edge's sense plays no part).
class CurveEvaluator3D : public Base {
 public:
  std::string objectType() const override { return "adsk::core::CurveEvaluator3D"; }
  virtual bool getParameterExtents(double& start, double& end) const = 0;
  virtual bool getEndPoints(Point3D& start, Point3D& end) const = 0;
  virtual bool getPointAtParameter(double parameter, Point3D& point) const = 0;
  // The parameter of the curve point nearest to `point`.
  virtual bool getParameterAtPoint(const Point3D& point, double& parameter) const = 0;
  virtual bool getFirstDerivative(double parameter, Vector3D& derivative) const = 0;
  virtual bool getSecondDerivative(double parameter, Vector3D& derivative) const = 0;
  // Unit tangent in the parameter direction.
  virtual bool getTangent(double parameter, Vector3D& tangent) const = 0;
  // Arc length between two parameters, centimetres.
  virtual bool getLengthAtParameter(double fromParameter, double toParameter, double& length) const = 0;
  // The parameter at `length` centimetres of arc from `fromParameter` (negative goes backwards).
  virtual bool getParameterAtLength(double fromParameter, double length, double& parameter) const = 0;
  // Points along the curve, no chord farther than `tolerance` cm from it, ends included.
  virtual bool getStrokes(double fromParameter, double toParameter, double tolerance,
                          std::vector<Point3D>& points) const = 0;
  // The whole curve.
  bool getStrokes(double tolerance, std::vector<Point3D>& points) const {
    double s = 0, e = 0;
    return getParameterExtents(s, e) && getStrokes(s, e, tolerance, points);
  }
};

// A face's surface in its parameter space. Normals point out of the material (the face's orientation applies).
class SurfaceEvaluator : public Base {
 public:
  std::string objectType() const override { return "adsk::core::SurfaceEvaluator"; }
  virtual bool getNormalAtPoint(const Point3D& point, Vector3D& normal) const = 0;
  virtual bool getNormalAtParameter(const Point2D& parameter, Vector3D& normal) const = 0;
  // The parameter of the surface point nearest to `point`.
  virtual bool getParameterAtPoint(const Point3D& point, Point2D& parameter) const = 0;
  virtual bool getPointAtParameter(const Point2D& parameter, Point3D& point) const = 0;
  virtual bool getFirstDerivative(const Point2D& parameter, Vector3D& partialU, Vector3D& partialV) const = 0;
  virtual bool getSecondDerivative(const Point2D& parameter, Vector3D& partialUU, Vector3D& partialUV,
                                   Vector3D& partialVV) const = 0;
  // The face's parameter box (the surface's for a bare surface).
  virtual BoundingBox2D parametricRange() const = 0;
  // Inside the face or on its boundary.
  virtual bool isParameterOnFace(const Point2D& parameter) const = 0;
  // On the face within a tolerance far below 0.001 cm.
  virtual bool isPointOnFace(const Point3D& point) const = 0;
};

// ---- B-rep topology -------------------------------------------------------------------------------------------
// Topology as the host shows it: no seam or pole edges; a closed periodic face is bounded by separate loops (a
// full cylinder wall: two circular loops). Collections keep the host's order and return the same objects each
// time, so two handles of one entity compare equal. Entity tokens are stable for the document's life.
// Entities read through an occurrence are proxies in the root's coordinates: their `nativeObject` is the entity
// in its own component, their `assemblyContext` the occurrence.

class BRepVertex : public Base {
 public:
  static std::string classType() { return "adsk::fusion::BRepVertex"; }
  std::string objectType() const override { return classType(); }
  virtual Point3D geometry() const = 0;
  virtual const std::vector<Ptr<BRepEdge>>& edges() const = 0;
  virtual const std::vector<Ptr<BRepFace>>& faces() const = 0;
  virtual Ptr<BRepBody> body() const = 0;
  virtual std::string entityToken() const = 0;
  virtual Ptr<BRepVertex> nativeObject() const = 0;
  virtual Ptr<Occurrence> assemblyContext() const = 0;
};

class BRepEdge : public Base {
 public:
  static std::string classType() { return "adsk::fusion::BRepEdge"; }
  std::string objectType() const override { return classType(); }
  // Line3D, Arc3D, Circle3D, Ellipse3D, EllipticalArc3D or NurbsCurve3D.
  virtual Ptr<Curve3D> geometry() const = 0;
  virtual Ptr<CurveEvaluator3D> evaluator() const = 0;
  // Null for a closed edge's missing end only when the host has no vertex there.
  virtual Ptr<BRepVertex> startVertex() const = 0;
  virtual Ptr<BRepVertex> endVertex() const = 0;
  // The one or two faces that meet at the edge.
  virtual const std::vector<Ptr<BRepFace>>& faces() const = 0;
  virtual const std::vector<Ptr<BRepCoEdge>>& coEdges() const = 0;
  virtual double length() const = 0;
  // A point on the edge halfway along its parameter range.
  virtual Point3D pointOnEdge() const = 0;
  virtual bool isDegenerate() const = 0;
  virtual Ptr<BoundingBox3D> boundingBox() const = 0;
  virtual Ptr<BRepBody> body() const = 0;
  virtual std::string entityToken() const = 0;
  virtual Ptr<BRepEdge> nativeObject() const = 0;
  virtual Ptr<Occurrence> assemblyContext() const = 0;
};

// One use of an edge by a loop.
class BRepCoEdge : public Base {
 public:
  static std::string classType() { return "adsk::fusion::BRepCoEdge"; }
  std::string objectType() const override { return classType(); }
  virtual Ptr<BRepEdge> edge() const = 0;
  // True when the loop runs against the edge's own direction.
  virtual bool isOpposedToEdge() const = 0;
  // The co-edge of the same edge on the neighbouring face; null at an open edge.
  virtual Ptr<BRepCoEdge> partner() const = 0;
  virtual Ptr<BRepLoop> loop() const = 0;
  virtual Ptr<BRepFace> face() const = 0;
  virtual Ptr<BRepBody> body() const = 0;
};

class BRepLoop : public Base {
 public:
  static std::string classType() { return "adsk::fusion::BRepLoop"; }
  std::string objectType() const override { return classType(); }
  virtual bool isOuter() const = 0;
  // In loop order, material on the left looking along the face's outward normal.
  virtual const std::vector<Ptr<BRepCoEdge>>& coEdges() const = 0;
  virtual const std::vector<Ptr<BRepEdge>>& edges() const = 0;
  virtual Ptr<BRepFace> face() const = 0;
  virtual Ptr<BRepBody> body() const = 0;
  virtual Ptr<BoundingBox3D> boundingBox() const = 0;
};

class BRepFace : public Base {
 public:
  static std::string classType() { return "adsk::fusion::BRepFace"; }
  std::string objectType() const override { return classType(); }

  // Geometry
  // Plane, Cylinder, Cone, Sphere, Torus, EllipticalCylinder, EllipticalCone or NurbsSurface.
  virtual Ptr<Surface> geometry() const = 0;
  virtual Ptr<SurfaceEvaluator> evaluator() const = 0;
  // True when the outward normal is against the surface's own normal.
  virtual bool isParamReversed() const = 0;
  // cm², holes excluded.
  virtual double area() const = 0;
  // The face's centre of area; throws HostError when the host cannot compute it.
  virtual Point3D centroid() const = 0;
  // A point inside the face (never on its boundary), the same each time.
  virtual Point3D pointOnFace() const = 0;
  // On the face within a tolerance far below 0.001 cm.
  virtual bool isPointOnFace(const Point3D& point) const = 0;
  virtual Ptr<BoundingBox3D> boundingBox() const = 0;

  // Topology
  virtual const std::vector<Ptr<BRepLoop>>& loops() const = 0;
  virtual const std::vector<Ptr<BRepEdge>>& edges() const = 0;
  virtual const std::vector<Ptr<BRepVertex>>& vertices() const = 0;
  // Neighbours across edges where the two faces meet tangentially (this face not included).
  virtual std::vector<Ptr<BRepFace>> tangentiallyConnectedFaces() const = 0;
  virtual Ptr<BRepBody> body() const = 0;

  // Identity
  virtual std::string entityToken() const = 0;
  // A small integer unique among the faces of its body.
  virtual int tempId() const = 0;
  virtual Ptr<BRepFace> nativeObject() const = 0;
  virtual Ptr<Occurrence> assemblyContext() const = 0;
};

class BRepBody : public Base {
 public:
  static std::string classType() { return "adsk::fusion::BRepBody"; }
  std::string objectType() const override { return classType(); }
  virtual std::string name() const = 0;
  virtual bool isSolid() const = 0;
  virtual const std::vector<Ptr<BRepFace>>& faces() const = 0;
  virtual const std::vector<Ptr<BRepEdge>>& edges() const = 0;
  virtual const std::vector<Ptr<BRepVertex>>& vertices() const = 0;
  virtual Ptr<BoundingBox3D> boundingBox() const = 0;
  // cm² and cm³.
  virtual double area() const = 0;
  virtual double volume() const = 0;
  virtual std::string entityToken() const = 0;
  virtual Ptr<Component> parentComponent() const = 0;
  virtual Ptr<BRepBody> nativeObject() const = 0;
  virtual Ptr<Occurrence> assemblyContext() const = 0;
  // Entities of this body met by the half-line from `origin` along `direction` (any length), nearest first.
  // `hitPoints`, when given, receives the hit point of each entity. A negative proximity tolerance takes the
  // host's default.
  virtual Ptr<ObjectCollection> findBRepUsingRay(const Point3D& origin, const Vector3D& direction,
                                                 BRepEntityTypes entityType, double proximityTolerance = -1.0,
                                                 bool visibleEntitiesOnly = true,
                                                 std::vector<Point3D>* hitPoints = nullptr) const = 0;
};

// ---- Design structure -----------------------------------------------------------------------------------------

class ConstructionPlane : public Base {
 public:
  static std::string classType() { return "adsk::fusion::ConstructionPlane"; }
  std::string objectType() const override { return classType(); }
  virtual std::string name() const = 0;
  virtual Ptr<Plane> geometry() const = 0;
};

class Occurrence : public Base {
 public:
  static std::string classType() { return "adsk::fusion::Occurrence"; }
  std::string objectType() const override { return classType(); }
  virtual std::string name() const = 0;
  // "Parent:1+Child:1".
  virtual std::string fullPathName() const = 0;
  virtual Ptr<Component> component() const = 0;
  // The occurrence's placement in the root's coordinates.
  virtual Matrix3D transform() const = 0;
  // The component's bodies as proxies in the root's coordinates (child occurrences not included).
  virtual const std::vector<Ptr<BRepBody>>& bRepBodies() const = 0;
  virtual const std::vector<Ptr<Occurrence>>& childOccurrences() const = 0;
  // The parent occurrence; null at the top level.
  virtual Ptr<Occurrence> assemblyContext() const = 0;
  virtual Ptr<BoundingBox3D> boundingBox() const = 0;
  virtual std::string entityToken() const = 0;
};

class Component : public Base {
 public:
  static std::string classType() { return "adsk::fusion::Component"; }
  std::string objectType() const override { return classType(); }
  virtual std::string name() const = 0;
  virtual const std::vector<Ptr<BRepBody>>& bRepBodies() const = 0;
  // Occurrences placed directly in this component.
  virtual const std::vector<Ptr<Occurrence>>& occurrences() const = 0;
  // Every occurrence below this component, depth first.
  virtual std::vector<Ptr<Occurrence>> allOccurrences() const = 0;
  virtual Ptr<Sketches> sketches() const = 0;
  virtual Ptr<ConstructionPlane> xYConstructionPlane() const = 0;
  virtual Ptr<ConstructionPlane> xZConstructionPlane() const = 0;
  virtual Ptr<ConstructionPlane> yZConstructionPlane() const = 0;
  virtual Ptr<BoundingBox3D> boundingBox() const = 0;
  virtual Ptr<Design> parentDesign() const = 0;
  // As BRepBody::findBRepUsingRay over this component's bodies and, for the root, every occurrence's bodies;
  // entities of all bodies merged nearest first.
  virtual Ptr<ObjectCollection> findBRepUsingRay(const Point3D& origin, const Vector3D& direction,
                                                 BRepEntityTypes entityType, double proximityTolerance = -1.0,
                                                 bool visibleEntitiesOnly = true,
                                                 std::vector<Point3D>* hitPoints = nullptr) const = 0;
};

// The design product of a document ("DesignProductType").
class Design : public Product {
 public:
  static std::string classType() { return "adsk::fusion::Design"; }
  std::string objectType() const override { return classType(); }
  std::string productType() const override { return "DesignProductType"; }
  // Null when the product is not a design (or is null).
  static Ptr<Design> cast(const Ptr<Base>& p) { return std::dynamic_pointer_cast<Design>(p); }

  virtual Ptr<Component> rootComponent() const = 0;
  virtual std::vector<Ptr<Component>> allComponents() const = 0;
  // The entities (bodies, faces, edges, vertices, occurrences) with this token; empty when none.
  virtual std::vector<Ptr<Base>> findEntityByToken(const std::string& token) const = 0;
};

// ---- Sketches ---------------------------------------------------------------------------------------------------

class Sketch;

class SketchPoint : public Base {
 public:
  static std::string classType() { return "adsk::fusion::SketchPoint"; }
  std::string objectType() const override { return classType(); }
  // In sketch coordinates.
  virtual Point3D geometry() const = 0;
  // In model coordinates.
  virtual Point3D worldGeometry() const = 0;
  virtual Ptr<Sketch> parentSketch() const = 0;
};

class SketchPoints : public Base {
 public:
  std::string objectType() const override { return "adsk::fusion::SketchPoints"; }
  // `point` in sketch coordinates; points off the sketch plane are kept as given.
  virtual Ptr<SketchPoint> add(const Point3D& point) = 0;
  virtual size_t count() const = 0;
  virtual Ptr<SketchPoint> item(size_t i) const = 0;
};

// A sketch line, arc or circle. Its geometry is in sketch coordinates and carries an evaluator; a sketch curve
// has no evaluator of its own.
class SketchCurve : public Base {
 public:
  virtual Ptr<Curve3D> geometry() const = 0;
  virtual Ptr<Curve3D> worldGeometry() const = 0;
  virtual double length() const = 0;
  virtual Ptr<Sketch> parentSketch() const = 0;
};

class SketchLine : public SketchCurve {
 public:
  static std::string classType() { return "adsk::fusion::SketchLine"; }
  std::string objectType() const override { return classType(); }
};

class SketchArc : public SketchCurve {
 public:
  static std::string classType() { return "adsk::fusion::SketchArc"; }
  std::string objectType() const override { return classType(); }
};

class SketchCircle : public SketchCurve {
 public:
  static std::string classType() { return "adsk::fusion::SketchCircle"; }
  std::string objectType() const override { return classType(); }
};

class SketchCurves : public Base {
 public:
  std::string objectType() const override { return "adsk::fusion::SketchCurves"; }
  virtual Ptr<SketchLine> addLine(const Point3D& start, const Point3D& end) = 0;
  // Centre and a start point; counter-clockwise about the sketch normal by `sweepAngle` radians.
  virtual Ptr<SketchArc> addArc(const Point3D& center, const Point3D& start, double sweepAngle) = 0;
  virtual Ptr<SketchCircle> addCircle(const Point3D& center, double radius) = 0;
  virtual size_t count() const = 0;
  virtual Ptr<SketchCurve> item(size_t i) const = 0;
};

class Sketch : public Base {
 public:
  static std::string classType() { return "adsk::fusion::Sketch"; }
  std::string objectType() const override { return classType(); }
  virtual std::string name() const = 0;
  virtual void setName(const std::string& name) = 0;
  virtual Ptr<SketchPoints> sketchPoints() = 0;
  virtual Ptr<SketchCurves> sketchCurves() = 0;
  // Sketch coordinates to model coordinates.
  virtual Matrix3D transform() const = 0;
  virtual Ptr<Component> parentComponent() const = 0;
};

class Sketches : public Base {
 public:
  std::string objectType() const override { return "adsk::fusion::Sketches"; }
  // On a construction plane or a planar face; throws HostError for anything else.
  virtual Ptr<Sketch> add(const Ptr<Base>& planarEntity) = 0;
  virtual size_t count() const = 0;
  virtual Ptr<Sketch> item(size_t i) const = 0;
  virtual Ptr<Sketch> itemByName(const std::string& name) const = 0;
};

// ---- Measure manager ------------------------------------------------------------------------------------------

class MeasureResults : public Base {
 public:
  MeasureResults(double value, const Point3D& a, const Point3D& b) : value_(value), one_(a), two_(b) {}
  std::string objectType() const override { return "adsk::core::MeasureResults"; }
  // cm; 0 when the entities touch.
  double value() const { return value_; }
  Point3D positionOne() const { return one_; }
  Point3D positionTwo() const { return two_; }

 private:
  double value_;
  Point3D one_, two_;
};

class MeasureManager : public Base {
 public:
  std::string objectType() const override { return "adsk::core::MeasureManager"; }
  // Between two B-rep entities (faces, edges, vertices, bodies) or points; throws HostError for others.
  virtual Ptr<MeasureResults> measureMinimumDistance(const Ptr<Base>& geometryOne,
                                                     const Ptr<Base>& geometryTwo) const = 0;
};

// The running host's measure manager (the application's measureManager); throws HostError when the host has
// none. The host installs it when it starts.
Ptr<MeasureManager> measureManager();
void installMeasureManager(Ptr<MeasureManager> manager);

}  // namespace host
