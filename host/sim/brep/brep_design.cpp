// Designs, components and occurrences; tokens and their lookup; documents.
#include <algorithm>
#include <charconv>

#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>

#include "host/sim/brep/brep_document.h"
#include "host/sim/brep/brep_entities.h"
#include "host/sim/brep/brep_sketch.h"

namespace sim {

// ---- Component ---------------------------------------------------------------------------------------------------

std::vector<host::Ptr<host::Occurrence>> SimComponent::allOccurrences() const {
  std::vector<host::Ptr<host::Occurrence>> out;
  std::vector<host::Ptr<host::Occurrence>> stack(occurrences_.rbegin(), occurrences_.rend());
  while (!stack.empty()) {
    auto o = stack.back();
    stack.pop_back();
    out.push_back(o);
    const auto& kids = o->childOccurrences();
    stack.insert(stack.end(), kids.rbegin(), kids.rend());
  }
  return out;
}

host::Ptr<host::Sketches> SimComponent::sketches() const {
  return sketches_.get(
      [&] { return std::make_shared<SimSketches>(std::const_pointer_cast<SimComponent>(shared_from_this())); });
}

namespace {
host::Ptr<host::ConstructionPlane> makePlane(const char* name, host::Vector3D n, host::Vector3D u, host::Vector3D v) {
  return std::make_shared<SimConstructionPlane>(name, std::make_shared<host::Plane>(host::Point3D{}, n, u, v));
}
}  // namespace

host::Ptr<host::ConstructionPlane> SimComponent::xYConstructionPlane() const {
  return planes_[0].get([] { return makePlane("XY", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}); });
}
host::Ptr<host::ConstructionPlane> SimComponent::xZConstructionPlane() const {
  return planes_[1].get([] { return makePlane("XZ", {0, -1, 0}, {1, 0, 0}, {0, 0, 1}); });
}
host::Ptr<host::ConstructionPlane> SimComponent::yZConstructionPlane() const {
  return planes_[2].get([] { return makePlane("YZ", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}); });
}

host::Ptr<host::BoundingBox3D> SimComponent::boundingBox() const {
  host::Ptr<host::BoundingBox3D> box;
  auto add = [&](const host::Ptr<host::BRepBody>& b) {
    auto bb = b->boundingBox();
    if (!bb) return;
    if (!box)
      box = bb;
    else
      box->combine(*bb);
  };
  for (const auto& b : bodies_) add(b);
  for (const auto& o : allOccurrences())
    for (const auto& b : o->bRepBodies()) add(b);
  return box;
}

host::Ptr<host::Design> SimComponent::parentDesign() const { return design_.lock(); }

host::Ptr<host::ObjectCollection> SimComponent::findBRepUsingRay(const host::Point3D& origin,
                                                                 const host::Vector3D& direction,
                                                                 host::BRepEntityTypes entityType,
                                                                 double proximityTolerance, bool,
                                                                 std::vector<host::Point3D>* hitPoints) const {
  std::vector<SimBody::RayHit> hits;
  auto cast = [&](const host::Ptr<host::BRepBody>& b) {
    auto more = static_cast<const SimBody&>(*b).castRay(origin, direction, entityType, proximityTolerance);
    hits.insert(hits.end(), more.begin(), more.end());
  };
  for (const auto& b : bodies_) cast(b);
  for (const auto& o : allOccurrences())
    for (const auto& b : o->bRepBodies()) cast(b);
  std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.distance < b.distance; });
  auto out = host::ObjectCollection::create();
  if (hitPoints) hitPoints->clear();
  for (const auto& h : hits) {
    out->add(h.entity);
    if (hitPoints) hitPoints->push_back(h.point);
  }
  return out;
}

// ---- Occurrence --------------------------------------------------------------------------------------------------

std::string SimOccurrence::fullPathName() const {
  auto p = parent_.lock();
  return p ? p->fullPathName() + "+" + name_ : name_;
}

host::Matrix3D SimOccurrence::transform() const {
  host::Matrix3D m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m.setCell(r, c, to_root_.Value(r + 1, c + 1));
  return m;
}

host::Ptr<host::BoundingBox3D> SimOccurrence::boundingBox() const {
  host::Ptr<host::BoundingBox3D> box;
  auto add = [&](const host::Ptr<host::BoundingBox3D>& bb) {
    if (!bb) return;
    if (!box)
      box = bb;
    else
      box->combine(*bb);
  };
  for (const auto& b : proxies_) add(b->boundingBox());
  for (const auto& c : children_) add(c->boundingBox());
  return box;
}

// ---- Design ------------------------------------------------------------------------------------------------------

host::Ptr<SimDesign> SimDesign::create(const std::string& rootName) {
  host::Ptr<SimDesign> d(new SimDesign());
  d->root_ = std::make_shared<SimComponent>(d, rootName);
  d->components_.push_back(d->root_);
  return d;
}

std::vector<host::Ptr<host::Component>> SimDesign::allComponents() const {
  return {components_.begin(), components_.end()};
}

host::Ptr<host::Component> SimDesign::addComponent(const std::string& name) {
  auto c = std::make_shared<SimComponent>(weak_from_this(), name);
  components_.push_back(c);
  return c;
}

std::vector<host::Ptr<host::BRepBody>> SimDesign::addBodies(const TopoDS_Shape& shape, const std::string& name,
                                                            const host::Ptr<host::Component>& component) {
  std::vector<TopoDS_Shape> pieces;
  for (TopExp_Explorer ex(shape, TopAbs_SOLID); ex.More(); ex.Next()) pieces.push_back(ex.Current());
  if (pieces.empty())
    for (TopExp_Explorer ex(shape, TopAbs_SHELL); ex.More(); ex.Next()) pieces.push_back(ex.Current());
  if (pieces.empty() && !shape.IsNull()) pieces.push_back(shape);
  std::vector<host::Ptr<host::BRepBody>> out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::string n = name.empty() || pieces.size() == 1 ? name : name + " " + std::to_string(i + 1);
    out.push_back(addBody(pieces[i], n, component));
  }
  return out;
}

host::Ptr<host::BRepBody> SimDesign::addBody(const TopoDS_Shape& shape, const std::string& name,
                                             const host::Ptr<host::Component>& component) {
  if (shape.IsNull()) throw host::HostError("addBody: the shape is empty");
  auto comp = component ? std::dynamic_pointer_cast<SimComponent>(component) : root_;
  if (!comp) throw host::HostError("addBody: the component is not of this design");
  int id = next_body_++;
  auto body = SimBody::make(shape, name.empty() ? "Body" + std::to_string(id) : name, id, comp);
  comp->addBody(body);
  bodies_[id] = body;
  return body;
}

host::Ptr<host::Occurrence> SimDesign::addOccurrence(const host::Ptr<host::Component>& component,
                                                     const gp_Trsf& placement,
                                                     const host::Ptr<host::Occurrence>& parent) {
  auto comp = std::dynamic_pointer_cast<SimComponent>(component);
  if (!comp || comp == root_) throw host::HostError("addOccurrence: not a component that can be placed");
  auto par = std::dynamic_pointer_cast<SimOccurrence>(parent);
  if (parent && !par) throw host::HostError("addOccurrence: the parent is not an occurrence of this design");
  gp_Trsf toRoot = par ? par->toRoot() * placement : placement;
  int id = next_occurrence_++;
  int nth = 1;
  for (const auto& [k, w] : occurrences_)
    if (auto o = w.lock(); o && o->simComponent() == comp) ++nth;
  auto occ = std::make_shared<SimOccurrence>(id, comp->name() + ":" + std::to_string(nth), comp, toRoot, par);
  occurrences_[id] = occ;
  if (par)
    par->addChild(occ);
  else
    root_->addOccurrence(occ);
  addProxies(occ);
  return occ;
}

void SimDesign::addProxies(const host::Ptr<SimOccurrence>& occ) {
  TopLoc_Location loc(occ->toRoot());
  for (const auto& b : occ->simComponent()->bRepBodies()) {
    auto native = std::static_pointer_cast<SimBody>(b);
    auto proxy =
        SimBody::make(native->occtShape().Moved(loc), native->name(), native->id(), occ->simComponent(), native, occ);
    occ->addProxy(proxy);
  }
}

host::Ptr<SimBody> SimDesign::bodyById(int id) const {
  auto it = bodies_.find(id);
  return it == bodies_.end() ? nullptr : it->second.lock();
}

host::Ptr<SimOccurrence> SimDesign::occurrenceById(int id) const {
  auto it = occurrences_.find(id);
  return it == occurrences_.end() ? nullptr : it->second.lock();
}

namespace {
// Reads "<letter><number>" at the front of `s`, advancing it.
bool readTag(std::string_view& s, char letter, int& n) {
  if (s.empty() || s.front() != letter) return false;
  auto [p, ec] = std::from_chars(s.data() + 1, s.data() + s.size(), n);
  if (ec != std::errc() || p == s.data() + 1) return false;
  s.remove_prefix(static_cast<size_t>(p - s.data()));
  return true;
}
}  // namespace

std::vector<host::Ptr<host::Base>> SimDesign::findEntityByToken(const std::string& token) const {
  if (failLookups_) throw host::HostError("findEntityByToken: the design cannot be searched");
  std::string_view s = token;
  host::Ptr<SimOccurrence> occ;
  int n = 0;
  if (readTag(s, 'O', n)) {
    occ = occurrenceById(n);
    if (!occ) return {};
    if (s.empty()) return {occ};
    if (s.front() != '|') return {};
    s.remove_prefix(1);
  }
  if (!readTag(s, 'B', n)) return {};
  host::Ptr<SimBody> body;
  if (occ) {
    for (const auto& b : occ->bRepBodies())
      if (static_cast<const SimBody&>(*b).id() == n) body = std::static_pointer_cast<SimBody>(b);
  } else {
    body = bodyById(n);
  }
  if (!body) return {};
  if (s.empty()) return {body};
  if (s.size() < 3 || s.front() != '.') return {};
  s.remove_prefix(1);
  char kind = s.front();
  int i = 0;
  if (!readTag(s, kind, i) || !s.empty()) return {};
  host::Ptr<host::Base> e;
  if (kind == 'F' && i >= 1 && i <= body->faceCount()) e = body->faceAt(i);
  if (kind == 'E' && i >= 1 && i <= body->edgeCount()) e = body->edgeAt(i);
  if (kind == 'V' && i >= 1 && i <= body->vertexCount()) {
    const auto& v = body->vertexAt(i);
    const auto& visible = body->vertices();
    if (std::find(visible.begin(), visible.end(), v) != visible.end()) e = v;
  }
  if (!e) return {};
  return {e};
}

std::string SimDesign::stepName(const host::Ptr<host::BRepFace>& face) {
  auto f = std::dynamic_pointer_cast<SimFace>(face);
  if (!f) return "";
  auto b = std::static_pointer_cast<SimBody>(f->body());
  return b->faceName(f->index());
}

TopoDS_Shape SimDesign::shapeOf(const host::Ptr<host::Base>& entity) {
  auto h = std::dynamic_pointer_cast<ShapeHolder>(entity);
  return h ? h->occtShape() : TopoDS_Shape();
}

std::vector<host::Ptr<host::BRepBody>> SimDesign::allBodiesInRoot() const {
  std::vector<host::Ptr<host::BRepBody>> out(root_->bRepBodies().begin(), root_->bRepBodies().end());
  for (const auto& o : root_->allOccurrences())
    for (const auto& b : o->bRepBodies()) out.push_back(b);
  return out;
}

// ---- Documents ---------------------------------------------------------------------------------------------------

host::Ptr<SimDocument> makeDocument(const host::Ptr<SimDesign>& design, const std::string& name) {
  auto doc = std::make_shared<SimDocument>(name);
  doc->addProduct(design);
  return doc;
}

host::Ptr<SimDocument> openStepDocument(const std::string& path, const StepReadOptions& options) {
  auto design = readStepDesign(path, options);
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  return makeDocument(design, name);
}

host::Ptr<SimDocument> documentFromShape(const TopoDS_Shape& shape, const std::string& name) {
  auto design = SimDesign::create(name);
  design->addBodies(shape);
  return makeDocument(design, name);
}

host::Ptr<SimDesign> designOf(const host::Ptr<host::Document>& document) {
  if (!document) return nullptr;
  auto products = document->products();
  return products ? std::dynamic_pointer_cast<SimDesign>(products->itemByProductType("DesignProductType")) : nullptr;
}

void activate(SimApplication& app, const host::Ptr<SimDocument>& document) {
  installSimMeasureManager();
  app.setActiveDocument(document);
}

}  // namespace sim
