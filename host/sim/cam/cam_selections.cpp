/*
 * Stores the geometry choices of a machining operation: an ordered list of curve selections and a
 * list of machine/avoid groups. A caller creates an entry through a collection and fills it in
 * through the returned pointer, which the collection shares, so later edits show in the list.
 * Setters check the entity types before storing, and a rejected list throws HostError and leaves
 * the old geometry in place. Deep copies duplicate the entries but still refer to the same model
 * entities.
 */
#include "host/sim/cam/cam_selections.h"

namespace sim {

namespace {

// Matches a substring, so any prefix in the type name is ignored. The entity must not be null;
// callers test that first.
bool typeHas(const host::Ptr<host::Base>& e, const char* part) {
  return e->objectType().find(part) != std::string::npos;
}

bool isKind(const host::Ptr<host::Base>& e, EntityKind kind) {
  switch (kind) {
    case EntityKind::Faces:
      return typeHas(e, "BRepFace");
    case EntityKind::Edges:
      return typeHas(e, "BRepEdge") || typeHas(e, "Sketch");
    case EntityKind::Points:
      return typeHas(e, "SketchPoint") || typeHas(e, "BRepVertex");
    case EntityKind::Any:
      return true;
  }
  return false;
}

const char* kindName(EntityKind kind) {
  switch (kind) {
    case EntityKind::Faces:
      return "faces";
    case EntityKind::Edges:
      return "edges or sketch curves";
    case EntityKind::Points:
      return "points";
    case EntityKind::Any:
      return "geometry";
  }
  return "geometry";
}

// Shared storage of the four selection kinds.
template <class Api, EntityKind Kind>
class Selection : public Api, public SelectionCopy {
 public:
  host::Entities inputGeometry() const override { return geometry_; }
  // Checking comes before the assignment, so a throw keeps the previous geometry. An empty list
  // passes the check and clears the selection.
  void setInputGeometry(const host::Entities& g) override {
    checkEntities(g, Kind, Api::objectType());
    geometry_ = g;
  }
  bool selectsSomething() const override { return !geometry_.empty(); }

 protected:
  host::Entities geometry_;
};

// The same-plane flag is only stored and cloned here; setting it adds no faces to the geometry.
class Pocket : public Selection<host::PocketSelection, EntityKind::Faces> {
 public:
  bool isSelectingSamePlaneFaces() const override { return samePlane_; }
  void setIsSelectingSamePlaneFaces(bool v) override { samePlane_ = v; }
  // Copying the concrete class carries the flag and the geometry list along; the list's pointers
  // are copied, not the entities behind them.
  host::Ptr<host::CurveSelection> clone() const override { return std::make_shared<Pocket>(*this); }

 private:
  bool samePlane_ = false;
};

class FaceContour : public Selection<host::FaceContourSelection, EntityKind::Faces> {
 public:
  host::LoopTypes loopType() const override { return loop_; }
  void setLoopType(host::LoopTypes t) override { loop_ = t; }
  host::SideTypes sideType() const override { return side_; }
  void setSideType(host::SideTypes t) override { side_ = t; }
  bool isSelectingSamePlaneFaces() const override { return samePlane_; }
  void setIsSelectingSamePlaneFaces(bool v) override { samePlane_ = v; }
  host::Ptr<host::CurveSelection> clone() const override { return std::make_shared<FaceContour>(*this); }

 private:
  host::LoopTypes loop_ = host::LoopTypes::AllLoops;
  host::SideTypes side_ = host::SideTypes::StartOutsideSideType;
  bool samePlane_ = false;
};

class Chain : public Selection<host::ChainSelection, EntityKind::Edges> {
 public:
  bool isOpenAllowed() const override { return open_; }
  void setIsOpenAllowed(bool v) override { open_ = v; }
  host::Ptr<host::CurveSelection> clone() const override { return std::make_shared<Chain>(*this); }

 private:
  bool open_ = true;
};

class Silhouette : public host::SilhouetteSelection, public SelectionCopy {
 public:
  host::Entities inputGeometry() const override { return geometry_; }
  void setInputGeometry(const host::Entities& g) override {
    // Checked here because the only kind in isKind that accepts bodies is Any, which would let
    // everything through. The null test must come first, since the later tests dereference the
    // entity.
    for (const auto& e : g)
      if (!e || !e->isValid() || !(typeHas(e, "BRepBody") || typeHas(e, "Occurrence") || typeHas(e, "Component")))
        throw host::HostError("SilhouetteSelection takes bodies, occurrences or components");
    geometry_ = g;
  }
  bool isSetupModelSelected() const override { return setupModel_; }
  void setIsSetupModelSelected(bool v) override { setupModel_ = v; }
  host::LoopTypes loopType() const override { return loop_; }
  void setLoopType(host::LoopTypes t) override { loop_ = t; }
  host::SideTypes sideType() const override { return side_; }
  void setSideType(host::SideTypes t) override { side_ = t; }
  host::Ptr<host::CurveSelection> clone() const override { return std::make_shared<Silhouette>(*this); }
  // The setup model flag counts as a selection by itself, even with no input geometry.
  bool selectsSomething() const override { return setupModel_ || !geometry_.empty(); }

 private:
  host::Entities geometry_;
  bool setupModel_ = false;
  host::LoopTypes loop_ = host::LoopTypes::AllLoops;
  host::SideTypes side_ = host::SideTypes::StartOutsideSideType;
};

// Reaches the clone and selectsSomething side of a selection. The cast throws std::bad_cast for a
// class not derived from SelectionCopy, so a new selection kind must inherit it too.
const SelectionCopy& copier(const host::Ptr<host::CurveSelection>& s) { return dynamic_cast<const SelectionCopy&>(*s); }

}  // namespace

// Stops at the first bad entity and throws; the order matters because validity and type can only
// be asked of a non-null entity. An empty list passes.
void checkEntities(const host::Entities& entities, EntityKind kind, const std::string& what) {
  for (const auto& e : entities) {
    if (!e) throw host::HostError(what + ": null entity");
    if (!e->isValid()) throw host::HostError(what + ": entity no longer exists");
    if (!isKind(e, kind)) throw host::HostError(what + " takes " + kindName(kind) + ", not " + e->objectType());
  }
}

// Later selections move down one place: removing index 1 of three makes the old index 2 the new
// index 1. An index past the end changes nothing and returns false.
bool SimCurveSelections::removeByIndex(size_t i) {
  if (i >= items_.size()) return false;
  items_.erase(items_.begin() + static_cast<long>(i));
  return true;
}

// The new selection joins the list while still empty, so it does not count in selectsSomething
// until the caller gives it faces.
host::Ptr<host::PocketSelection> SimCurveSelections::createNewPocketSelection() {
  auto s = std::make_shared<Pocket>();
  items_.push_back(s);
  return s;
}

host::Ptr<host::FaceContourSelection> SimCurveSelections::createNewFaceContourSelection() {
  auto s = std::make_shared<FaceContour>();
  items_.push_back(s);
  return s;
}

host::Ptr<host::ChainSelection> SimCurveSelections::createNewChainSelection() {
  auto s = std::make_shared<Chain>();
  items_.push_back(s);
  return s;
}

host::Ptr<host::SilhouetteSelection> SimCurveSelections::createNewSilhouetteSelection() {
  auto s = std::make_shared<Silhouette>();
  items_.push_back(s);
  return s;
}

// Clones through the virtual clone, which keeps each selection's concrete type, settings and
// order. Edits to either collection then leave the other untouched.
std::shared_ptr<SimCurveSelections> SimCurveSelections::deepCopy() const {
  auto c = std::make_shared<SimCurveSelections>();
  for (const auto& s : items_) c->items_.push_back(copier(s).clone());
  return c;
}

// True as soon as one entry selects something; an empty collection, or one holding only unfilled
// selections, gives false.
bool SimCurveSelections::selectsSomething() const {
  for (const auto& s : items_)
    if (copier(s).selectsSomething()) return true;
  return false;
}

void SimMachineAvoidGroup::setInputGeometry(const host::Entities& faces) {
  // Refuses before looking at the faces, so a fixed group rejects even an empty list.
  if (fixed_) throw host::HostError("the model group always holds the setup's models");
  checkEntities(faces, EntityKind::Faces, "MachineAvoidGroup");
  geometry_ = faces;
}

host::Ptr<host::MachineAvoidGroup> SimMachineAvoidGroups::item(size_t i) const {
  return i < items_.size() ? items_[i] : nullptr;
}

// Returns the first group with this type, or null when none was added; addDefault does not prevent
// duplicates.
host::Ptr<host::MachineAvoidGroup> SimMachineAvoidGroups::defaultGroup(host::DefaultGroupType type) const {
  for (const auto& g : items_)
    if (g->defaultType() == static_cast<int>(type)) return g;
  return nullptr;
}

host::Ptr<host::MachineAvoidGroup> SimMachineAvoidGroups::createNewMachineAvoidDirectSelectionGroup() {
  // The -1 takes the place where addDefault stores a default group type, and false leaves the
  // geometry open to setInputGeometry.
  auto g =
      std::make_shared<SimMachineAvoidGroup>(host::MachiningMode::Machine_MachiningMode, host::Entities{}, false, -1);
  items_.push_back(g);
  return g;
}

// The geometry bypasses the faces-only check of setInputGeometry, which lets a fixed group hold
// models.
void SimMachineAvoidGroups::addDefault(host::DefaultGroupType type, host::Entities geometry, bool fixedGeometry) {
  items_.push_back(std::make_shared<SimMachineAvoidGroup>(host::MachiningMode::Machine_MachiningMode,
                                                          std::move(geometry), fixedGeometry, static_cast<int>(type)));
}

std::shared_ptr<SimMachineAvoidGroups> SimMachineAvoidGroups::deepCopy() const {
  auto c = std::make_shared<SimMachineAvoidGroups>();
  // Copying whole groups keeps their default type and fixed flag, so defaultGroup works the same
  // on the copy.
  for (const auto& g : items_) c->items_.push_back(std::make_shared<SimMachineAvoidGroup>(*g));
  return c;
}

}  // namespace sim
