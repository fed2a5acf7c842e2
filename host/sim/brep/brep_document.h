// The simulated host's designs: made from a STEP file or from shapes built in code, placed in a document and
// made active. This is the host side used by the driver, the CAM product and the tests; the add-in sees only
// host/api/brep.h.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <TopoDS_Shape.hxx>
#include <gp_Trsf.hxx>

#include "host/api/brep.h"
#include "host/sim/application.h"
#include "host/sim/brep/once.h"

namespace sim {

class SimBody;
class SimDesign;
class SimSketches;

// A STEP file that cannot be used: missing or unreadable, not STEP, or without a solid. The message is one line
// fit for the user.
class StepImportError : public host::HostError {
 public:
  using host::HostError::HostError;
};

class SimOccurrence;

class SimComponent : public host::Component, public std::enable_shared_from_this<SimComponent> {
 public:
  SimComponent(std::weak_ptr<SimDesign> design, std::string name)
      : design_(std::move(design)), name_(std::move(name)) {}
  std::string name() const override { return name_; }
  const std::vector<host::Ptr<host::BRepBody>>& bRepBodies() const override { return bodies_; }
  const std::vector<host::Ptr<host::Occurrence>>& occurrences() const override { return occurrences_; }
  std::vector<host::Ptr<host::Occurrence>> allOccurrences() const override;
  host::Ptr<host::Sketches> sketches() const override;
  host::Ptr<host::ConstructionPlane> xYConstructionPlane() const override;
  host::Ptr<host::ConstructionPlane> xZConstructionPlane() const override;
  host::Ptr<host::ConstructionPlane> yZConstructionPlane() const override;
  host::Ptr<host::BoundingBox3D> boundingBox() const override;
  host::Ptr<host::Design> parentDesign() const override;
  host::Ptr<host::ObjectCollection> findBRepUsingRay(const host::Point3D& origin, const host::Vector3D& direction,
                                                     host::BRepEntityTypes entityType, double proximityTolerance = -1.0,
                                                     bool visibleEntitiesOnly = true,
                                                     std::vector<host::Point3D>* hitPoints = nullptr) const override;

  // ---- host side
  void addBody(host::Ptr<host::BRepBody> b) { bodies_.push_back(std::move(b)); }
  void addOccurrence(host::Ptr<host::Occurrence> o) { occurrences_.push_back(std::move(o)); }

 private:
  std::weak_ptr<SimDesign> design_;
  std::string name_;
  std::vector<host::Ptr<host::BRepBody>> bodies_;
  std::vector<host::Ptr<host::Occurrence>> occurrences_;
  // Any thread (made on first ask):
  Once<host::Ptr<SimSketches>> sketches_;
  Once<host::Ptr<host::ConstructionPlane>> planes_[3];
};

class SimOccurrence : public host::Occurrence, public std::enable_shared_from_this<SimOccurrence> {
 public:
  SimOccurrence(int id, std::string name, host::Ptr<SimComponent> component, const gp_Trsf& toRoot,
                std::weak_ptr<SimOccurrence> parent)
      : id_(id),
        name_(std::move(name)),
        component_(std::move(component)),
        to_root_(toRoot),
        parent_(std::move(parent)) {}
  std::string name() const override { return name_; }
  std::string fullPathName() const override;
  host::Ptr<host::Component> component() const override { return component_; }
  host::Matrix3D transform() const override;
  const std::vector<host::Ptr<host::BRepBody>>& bRepBodies() const override { return proxies_; }
  const std::vector<host::Ptr<host::Occurrence>>& childOccurrences() const override { return children_; }
  host::Ptr<host::Occurrence> assemblyContext() const override { return parent_.lock(); }
  host::Ptr<host::BoundingBox3D> boundingBox() const override;
  std::string entityToken() const override { return "O" + std::to_string(id_); }

  // ---- host side
  int id() const { return id_; }
  const gp_Trsf& toRoot() const { return to_root_; }
  void addProxy(host::Ptr<host::BRepBody> b) { proxies_.push_back(std::move(b)); }
  void addChild(host::Ptr<host::Occurrence> o) { children_.push_back(std::move(o)); }
  const host::Ptr<SimComponent>& simComponent() const { return component_; }

 private:
  int id_;
  std::string name_;
  host::Ptr<SimComponent> component_;
  gp_Trsf to_root_;
  std::weak_ptr<SimOccurrence> parent_;
  std::vector<host::Ptr<host::BRepBody>> proxies_;
  std::vector<host::Ptr<host::Occurrence>> children_;
};

class SimDesign : public host::Design, public std::enable_shared_from_this<SimDesign> {
 public:
  static host::Ptr<SimDesign> create(const std::string& rootName = "(Unsaved)");

  host::Ptr<host::Component> rootComponent() const override { return root_; }
  std::vector<host::Ptr<host::Component>> allComponents() const override;
  std::vector<host::Ptr<host::Base>> findEntityByToken(const std::string& token) const override;
  // From now on findEntityByToken fails with HostError (the host's own failure), for tests of its callers.
  void failLookups(bool fail) { failLookups_ = fail; }

  // ---- building (shapes in centimetres)
  // Adds each solid of `shape` (or the shape itself when it has none) as a body of `component` (root when null).
  std::vector<host::Ptr<host::BRepBody>> addBodies(const TopoDS_Shape& shape, const std::string& name = "",
                                                   const host::Ptr<host::Component>& component = nullptr);
  host::Ptr<host::BRepBody> addBody(const TopoDS_Shape& shape, const std::string& name = "",
                                    const host::Ptr<host::Component>& component = nullptr);
  host::Ptr<host::Component> addComponent(const std::string& name);
  // Places `component` under `parent` (the root when null) with `placement` relative to the parent. The
  // occurrence's bodies are proxies in the root's coordinates.
  host::Ptr<host::Occurrence> addOccurrence(const host::Ptr<host::Component>& component, const gp_Trsf& placement,
                                            const host::Ptr<host::Occurrence>& parent = nullptr);

  // ---- host-side reads
  const host::Ptr<SimComponent>& root() const { return root_; }
  // The file's name of a face ("" when it has none). Proxies answer with their native face's name.
  static std::string stepName(const host::Ptr<host::BRepFace>& face);
  // The OpenCASCADE shape of a body, face, edge or vertex (null shape for anything else).
  static TopoDS_Shape shapeOf(const host::Ptr<host::Base>& entity);
  // Every body of the design in the root's coordinates: the root's bodies, then each occurrence's proxies.
  std::vector<host::Ptr<host::BRepBody>> allBodiesInRoot() const;
  // What a STEP file held outside every solid and the design left out, one line each ("1 open shell of 1
  // face outside every solid"); empty for a design not read from a file.
  const std::vector<std::string>& droppedFromFile() const { return dropped_; }
  void setDroppedFromFile(std::vector<std::string> dropped) { dropped_ = std::move(dropped); }

 private:
  bool failLookups_ = false;
  SimDesign() = default;
  host::Ptr<SimBody> bodyById(int id) const;
  host::Ptr<SimOccurrence> occurrenceById(int id) const;
  void addProxies(const host::Ptr<SimOccurrence>& occ);

  host::Ptr<SimComponent> root_;
  std::vector<host::Ptr<SimComponent>> components_;
  std::map<int, std::weak_ptr<SimBody>> bodies_;
  std::map<int, std::weak_ptr<SimOccurrence>> occurrences_;
  int next_body_ = 1;
  int next_occurrence_ = 1;
  std::vector<std::string> dropped_;
};

// ---- STEP files ---------------------------------------------------------------------------------------------------

struct StepReadOptions {
  // Applied after the file's length unit has been converted to centimetres.
  double scale = 1.0;
};

// The part a read accepts, once scaled: no point farther from the origin, no box diagonal longer (mm). No machine
// takes more, and past them the host's toolpaths and reach rays would grow without end.
inline constexpr double kMaxPartCoordinateMm = 1e6;
inline constexpr double kMaxPartDiagonalMm = 10000.0;

// A design holding each solid of the file as a body of the root, faces named as the file names them.
// Throws StepImportError, also for a file the kernel's reader cannot take (lists nested too deep, a reference to
// no entity or to the entity itself) and for a part beyond the bounds above.
host::Ptr<SimDesign> readStepDesign(const std::string& path, const StepReadOptions& options = {});
// Returns once the last read's model is taken down (on a thread of its own, while the design is set up). A test
// calls it before it drops a design: the kernel's reference counts are not instrumented, so a sanitizer cannot see
// that the design and the model release the shapes they share in order.
void waitForStepReader();

// Writes `shape` (centimetres) to a STEP file in millimetres; throws HostError on failure.
void writeStep(const TopoDS_Shape& shape, const std::string& path, const std::string& productName = "Part");

// ---- Documents ----------------------------------------------------------------------------------------------------

// A document whose first product is the design.
host::Ptr<SimDocument> makeDocument(const host::Ptr<SimDesign>& design, const std::string& name);
host::Ptr<SimDocument> openStepDocument(const std::string& path, const StepReadOptions& options = {});
// A document with one body made from `shape` (centimetres).
host::Ptr<SimDocument> documentFromShape(const TopoDS_Shape& shape, const std::string& name = "Part");
// The design product of a document, or null.
host::Ptr<SimDesign> designOf(const host::Ptr<host::Document>& document);
// Installs the host's measure manager (once; later calls keep it).
void installSimMeasureManager();
// Makes the document active and installs the host's measure manager.
void activate(SimApplication& app, const host::Ptr<SimDocument>& document);

}  // namespace sim
