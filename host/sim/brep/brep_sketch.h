// Construction planes and sketches of the simulated design (chain drilling adds its drill points here).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/api/brep.h"
#include "host/sim/brep/brep_entities.h"

namespace sim {

// A named plane that sketches can be placed on; SimSketches::add reads its origin, axes and normal
// through geometry().
class SimConstructionPlane : public host::ConstructionPlane {
 public:
  SimConstructionPlane(std::string name, host::Ptr<host::Plane> plane)
      : name_(std::move(name)), plane_(std::move(plane)) {}
  std::string name() const override { return name_; }
  // Returns a fresh copy, so a caller that alters the result does not move this plane. The
  // constructor's plane must not be null, as it is dereferenced here.
  host::Ptr<host::Plane> geometry() const override { return std::make_shared<host::Plane>(*plane_); }

 private:
  std::string name_;
  host::Ptr<host::Plane> plane_;
};

// Declared ahead because the point and curve classes hold weak references to the sketch, while the
// sketch holds their collections.
class SimSketch;

// A point kept in both coordinate systems. As a ShapeHolder it also yields a kernel vertex, placed
// at the model position.
class SimSketchPoint : public host::SketchPoint, public ShapeHolder {
 public:
  // The two positions are taken as given, so the caller must pass a world point that is the local
  // one under the sketch's transform.
  SimSketchPoint(std::weak_ptr<SimSketch> sketch, host::Point3D local, host::Point3D world)
      : sketch_(std::move(sketch)), local_(local), world_(world) {}
  host::Point3D geometry() const override { return local_; }
  host::Point3D worldGeometry() const override { return world_; }
  host::Ptr<host::Sketch> parentSketch() const override;
  TopoDS_Shape occtShape() const override;

 private:
  // Weak, so holding a point does not keep its sketch alive; parentSketch() then returns null.
  std::weak_ptr<SimSketch> sketch_;
  host::Point3D local_, world_;
};

class SimSketchPoints : public host::SketchPoints {
 public:
  explicit SimSketchPoints(std::weak_ptr<SimSketch> sketch) : sketch_(std::move(sketch)) {}
  host::Ptr<host::SketchPoint> add(const host::Point3D& point) override;
  size_t count() const override { return points_.size(); }
  // An index past the end gives null instead of throwing, as in the other collections here.
  host::Ptr<host::SketchPoint> item(size_t i) const override { return i < points_.size() ? points_[i] : nullptr; }

 private:
  std::weak_ptr<SimSketch> sketch_;
  std::vector<host::Ptr<host::SketchPoint>> points_;
};

// Owns the sketch's curves of every kind in one list, in the order they were added, so an index
// counts lines, arcs and circles together.
class SimSketchCurves : public host::SketchCurves {
 public:
  explicit SimSketchCurves(std::weak_ptr<SimSketch> sketch) : sketch_(std::move(sketch)) {}
  host::Ptr<host::SketchLine> addLine(const host::Point3D& start, const host::Point3D& end) override;
  host::Ptr<host::SketchArc> addArc(const host::Point3D& center, const host::Point3D& start,
                                    double sweepAngle) override;
  host::Ptr<host::SketchCircle> addCircle(const host::Point3D& center, double radius) override;
  size_t count() const override { return curves_.size(); }
  host::Ptr<host::SketchCurve> item(size_t i) const override { return i < curves_.size() ? curves_[i] : nullptr; }

 private:
  std::weak_ptr<SimSketch> sketch_;
  std::vector<host::Ptr<host::SketchCurve>> curves_;
};

// Must be owned by a shared_ptr before its collections are asked for, since they are given a weak
// reference to it.
class SimSketch : public host::Sketch, public std::enable_shared_from_this<SimSketch> {
 public:
  SimSketch(std::weak_ptr<host::Component> component, std::string name, const host::Matrix3D& toModel)
      : component_(std::move(component)), name_(std::move(name)), to_model_(toModel) {}
  std::string name() const override { return name_; }
  void setName(const std::string& name) override { name_ = name; }
  host::Ptr<host::SketchPoints> sketchPoints() override;
  host::Ptr<host::SketchCurves> sketchCurves() override;
  host::Matrix3D transform() const override { return to_model_; }
  host::Ptr<host::Component> parentComponent() const override { return component_.lock(); }

 private:
  std::weak_ptr<host::Component> component_;
  std::string name_;
  // Set once at construction and without a setter, which keeps the stored world geometry of points
  // and curves in step with it.
  host::Matrix3D to_model_;
  // Null until first asked for, then the same collection is returned each time.
  host::Ptr<SimSketchPoints> points_;
  host::Ptr<SimSketchCurves> curves_;
};

class SimSketches : public host::Sketches {
 public:
  explicit SimSketches(std::weak_ptr<host::Component> component) : component_(std::move(component)) {}
  host::Ptr<host::Sketch> add(const host::Ptr<host::Base>& planarEntity) override;
  size_t count() const override { return sketches_.size(); }
  host::Ptr<host::Sketch> item(size_t i) const override { return i < sketches_.size() ? sketches_[i] : nullptr; }
  host::Ptr<host::Sketch> itemByName(const std::string& name) const override;

 private:
  std::weak_ptr<host::Component> component_;
  // These are the owning references: the sketches live at least as long as this collection, which
  // itself refers to its component only weakly.
  std::vector<host::Ptr<host::Sketch>> sketches_;
};

}  // namespace sim
