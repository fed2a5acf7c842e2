/*
 * Walks a CAM product from its setups through folders down to operations and turns each level into
 * ordered JSON, so the keys come out in the order in which they are assigned here. An operation's
 * entry is put together from its tool, toolpath state, computed result, changed parameters and
 * selections. One EntityNames is created per tree and passed by reference down the whole walk,
 * because it keeps the face numbering of a body once that has been built.
 */
#include "host/sim/cam/cam_tree.h"

#include <cmath>
#include <map>
#include <string>

#include "host/sim/cam/cam_selections.h"
#include "host/sim/cam/cam_surfaces.h"
#include "host/sim/cam/cam_tools.h"

namespace sim {

namespace {

using nlohmann::ordered_json;

// An operation without a tool gives JSON null. With a tool every key is present: a parameter that
// is missing or holds another value type becomes null, which a reader can tell from an empty
// string.
ordered_json toolOf(const host::Ptr<host::Tool>& tool) {
  if (!tool) return nullptr;
  ordered_json t;
  auto text = [&](const char* name) -> ordered_json {
    auto p = tool->parameters()->itemByName(name);
    auto v = p ? host::cast<host::StringParameterValue>(p->value()) : nullptr;
    return v ? ordered_json(v->value()) : ordered_json(nullptr);
  };
  t["type"] = text("tool_type");
  auto d = tool->parameters()->itemByName("tool_diameter");
  auto dv = d ? host::cast<host::FloatParameterValue>(d->value()) : nullptr;
  // Kept in centimetres, so 6.8 mm reads back as 6.799999999999999: the tree gives millimetres to the
  // micrometre, as a library states them.
  t["diameterMm"] = dv ? ordered_json(std::round(dv->value() * 1e7) / 1e6) : ordered_json(nullptr);
  t["productId"] = text("tool_productId");
  t["description"] = tool->description();
  return t;
}

// The short count that stands under "parameters", while selectionsOf gives the details of the same
// parameter. A null container counts as 0, and a parameter that selects nothing by its kind gives
// an empty string.
std::string selectionText(const SimParameter& p) {
  switch (p.def().kind) {
    case ParamKind::Curves:
      return std::to_string(p.curves ? p.curves->count() : 0) + " curve selections";
    case ParamKind::Entities:
      return std::to_string(p.entities.size()) + " entities";
    case ParamKind::Groups:
      return std::to_string(p.groups ? p.groups->count() : 0) + " surface groups";
    default:
      return {};
  }
}

// Lengths rounded to a micrometre and times to a millisecond: the tree is read and compared as text.
double rounded(double v, double unit) { return std::round(v / unit) * unit; }

ordered_json resultOf(const ToolpathResult& r) {
  ordered_json j;
  j["feedLengthMm"] = rounded(r.feedMm(), 1e-3);
  j["rapidLengthMm"] = rounded(r.rapidMm, 1e-3);
  j["passes"] = r.passes;
  j["stepdowns"] = r.stepdowns;
  j["cycleTimeS"] = rounded(r.cycleTimeS, 1e-3);
  // Tests whether there is an area, not how large it is: an area of 0 is still written.
  if (r.restAreaMm2) j["unreachedAreaMm2"] = rounded(*r.restAreaMm2, 1e-3);
  if (!r.holes.empty()) j["holes"] = r.holes.size();
  if (!r.warning.empty()) j["warning"] = r.warning;
  return j;
}

// The switch has no default, so a compiler can warn about an enumerator left out; "?" covers a
// value outside the enumeration.
const char* loopName(host::LoopTypes t) {
  switch (t) {
    case host::LoopTypes::AllLoops:
      return "all";
    case host::LoopTypes::OnlyOutsideLoops:
      return "outside";
    case host::LoopTypes::OnlyInsideLoops:
      return "inside";
  }
  return "?";
}

const char* sideName(host::SideTypes t) {
  switch (t) {
    case host::SideTypes::AlwaysInsideSideType:
      return "inside";
    case host::SideTypes::AlwaysOutsideSideType:
      return "outside";
    case host::SideTypes::StartInsideSideType:
      return "start inside";
    case host::SideTypes::StartOutsideSideType:
      return "start outside";
  }
  return "?";
}

// Tokens and, for faces, their 1-based place in their body's face list (the order `inspect --json` lists them).
class EntityNames {
 public:
  // Sorts an entity into the selection's arrays by its type; an entity of another type adds
  // nothing. A face goes into both "entities" and "faces", an edge or a body into "entities"
  // alone, so in a mixed selection the two arrays do not line up by position.
  void add(const host::Ptr<host::Base>& entity, ordered_json& selection) {
    if (auto face = host::cast<host::BRepFace>(entity)) {
      selection["entities"].push_back(face->entityToken());
      selection["faces"].push_back(indexOf(face));
    } else if (auto edge = host::cast<host::BRepEdge>(entity)) {
      selection["entities"].push_back(edge->entityToken());
    } else if (auto body = host::cast<host::BRepBody>(entity)) {
      selection["entities"].push_back(body->entityToken());
    } else if (auto point = host::cast<host::SketchPoint>(entity)) {
      const host::Point3D p = point->worldGeometry();
      // The first push turns the absent "points" key into an array, so the key exists only when a
      // sketch point was added. Coordinates are written as the host gives them, with no conversion
      // to millimetres.
      selection["points"].push_back({p.x, p.y, p.z});
    }
  }

 private:
  // Null stands for a face without a body or one its body does not list, which keeps one "faces"
  // entry per face.
  ordered_json indexOf(const host::Ptr<host::BRepFace>& face) {
    auto body = face->body();
    if (!body) return nullptr;
    auto [it, fresh] = index_.try_emplace(body->entityToken());
    // The first face met of a body numbers all of that body's faces, so later lookups need no new
    // walk of the list. Faces with tokens a, b, c give a=1, b=2, c=3, and asking for c returns 3.
    if (fresh) {
      int i = 0;
      for (const auto& f : body->faces()) it->second[f->entityToken()] = ++i;
    }
    auto found = it->second.find(face->entityToken());
    return found == it->second.end() ? ordered_json(nullptr) : ordered_json(found->second);
  }
  // Body token to face token to 1-based index. It is not refreshed, so an instance must not
  // outlive a change to the bodies.
  std::map<std::string, std::map<std::string, int>> index_;
};

ordered_json selectionOf(const char* kind, const host::Entities& geometry, EntityNames& names) {
  ordered_json s;
  s["kind"] = kind;
  // Both arrays are created up front so that a selection without entities or faces shows []
  // instead of lacking the key.
  s["entities"] = ordered_json::array();
  s["faces"] = ordered_json::array();
  for (const auto& entity : geometry) names.add(entity, s);
  return s;
}

// Needs a non-null selection. The casts find the concrete kind, which decides the flags that are
// added; a kind not tested for here still lists its geometry, as "curve" without flags.
ordered_json curveSelectionOf(const host::Ptr<host::CurveSelection>& c, EntityNames& names) {
  if (auto pocket = host::cast<host::PocketSelection>(c)) {
    auto s = selectionOf("pocket", c->inputGeometry(), names);
    s["samePlaneFaces"] = pocket->isSelectingSamePlaneFaces();
    return s;
  }
  if (auto contour = host::cast<host::FaceContourSelection>(c)) {
    auto s = selectionOf("face contour", c->inputGeometry(), names);
    s["loopType"] = loopName(contour->loopType());
    s["sideType"] = sideName(contour->sideType());
    s["samePlaneFaces"] = contour->isSelectingSamePlaneFaces();
    return s;
  }
  if (auto chain = host::cast<host::ChainSelection>(c)) {
    auto s = selectionOf("chain", c->inputGeometry(), names);
    s["openAllowed"] = chain->isOpenAllowed();
    return s;
  }
  if (auto silhouette = host::cast<host::SilhouetteSelection>(c)) {
    auto s = selectionOf("silhouette", c->inputGeometry(), names);
    s["setupModel"] = silhouette->isSetupModelSelected();
    s["loopType"] = loopName(silhouette->loopType());
    s["sideType"] = sideName(silhouette->sideType());
    return s;
  }
  return selectionOf("curve", c->inputGeometry(), names);
}

// The kind tells only machining from the rest, so a fixture group is also an "avoid group"; "mode"
// is what separates the two.
ordered_json groupOf(const host::Ptr<host::MachineAvoidGroup>& g, EntityNames& names) {
  const bool machine = g->machineMode() == host::MachiningMode::Machine_MachiningMode;
  auto s = selectionOf(machine ? "machining group" : "avoid group", g->inputGeometry(), names);
  switch (g->machineMode()) {
    case host::MachiningMode::Machine_MachiningMode:
      s["mode"] = "machine";
      break;
    case host::MachiningMode::Avoid_MachiningMode:
      s["mode"] = "avoid";
      break;
    case host::MachiningMode::Fixture_MachiningMode:
      s["mode"] = "fixture";
      break;
  }
  // A negative default type means the group is not one of the defaults, and the key is left out.
  // Types 0 to 2 index the name table, and the check against 3 keeps a larger type from reading
  // past its end.
  if (auto sim = std::dynamic_pointer_cast<SimMachineAvoidGroup>(g); sim && sim->defaultType() >= 0) {
    static const char* const kDefaults[] = {"model", "drive", "fixture"};
    const int type = sim->defaultType();
    s["defaultGroup"] = type < 3 ? kDefaults[type] : "?";
  }
  return s;
}

// One entry per selection of a selection parameter; empty when it selects nothing.
ordered_json selectionsOf(const SimParameter& p, EntityNames& names) {
  ordered_json list = ordered_json::array();
  switch (p.def().kind) {
    case ParamKind::Curves:
      // Null items are skipped, so this list can be shorter than the count selectionText reports.
      for (size_t i = 0; p.curves && i < p.curves->count(); ++i)
        if (auto c = p.curves->item(i)) list.push_back(curveSelectionOf(c, names));
      break;
    // All entities share one entry, and the first alone decides its kind.
    case ParamKind::Entities:
      // A list of sketch points is drill points; a list of faces (a hole selection) is faces.
      if (!p.entities.empty())
        list.push_back(
            selectionOf(host::cast<host::SketchPoint>(p.entities.front()) ? "points" : "faces", p.entities, names));
      break;
    case ParamKind::Groups:
      for (size_t i = 0; p.groups && i < p.groups->count(); ++i)
        if (auto g = p.groups->item(i)) list.push_back(groupOf(g, names));
      break;
    default:
      break;
  }
  return list;
}

ordered_json operationOf(const SimOperation& op, EntityNames& names) {
  const ItemState& st = op.state();
  ordered_json o;
  o["operation"] = st.name;
  o["strategy"] = st.strategy.name;
  o["tool"] = toolOf(op.toolRef());
  // Generation is tested first, so an operation being regenerated reads "generating" even if it
  // still has an earlier toolpath.
  if (op.isGenerating())
    o["toolpath"] = "generating";
  else if (!op.hasToolpath())
    o["toolpath"] = "none";
  else
    o["toolpath"] = op.isToolpathValid() ? "valid" : "invalid";
  if (!op.generationMessage().empty()) o["message"] = op.generationMessage();
  // Figures are given only for a valid result whose stock is still current, so the key can be
  // missing although a toolpath exists.
  if (const auto& path = op.toolpathResult(); path && path->valid && !op.stockOutdated()) o["result"] = resultOf(*path);
  ordered_json params = ordered_json::object();
  ordered_json selections = ordered_json::object();
  for (const auto& p : st.params->all()) {
    const ParamDef& s = p->def();
    // Selection parameters are listed whenever they select something, without a comparison with a
    // default. Other parameters are listed when they are writable and their expression differs
    // from the default as text; expressions are not evaluated, so an equal length spelled in
    // another unit still counts as changed.
    if (s.kind == ParamKind::Curves || s.kind == ParamKind::Entities || s.kind == ParamKind::Groups) {
      bool empty = s.kind == ParamKind::Curves     ? (!p->curves || p->curves->count() == 0)
                   : s.kind == ParamKind::Entities ? p->entities.empty()
                                                   : (!p->groups || p->groups->count() == 0);
      if (!empty) {
        params[s.name] = selectionText(*p);
        selections[s.name] = selectionsOf(*p, names);
      }
    } else if (!s.readOnly && p->expression() != s.defaultExpression) {
      params[s.name] = p->expression();
    }
  }
  o["parameters"] = std::move(params);
  o["selections"] = std::move(selections);
  if (st.strategy.threeD) o["surfaces"] = surfacesJson(*st.params);
  return o;
}

// Keeps browser order and recurses into folders, so nesting in the JSON mirrors nesting in the
// tree. An item that is neither an operation nor a folder is skipped.
ordered_json itemsOf(const SimOperations& ops, EntityNames& names) {
  ordered_json items = ordered_json::array();
  for (const auto& item : ops.items()) {
    if (auto op = std::dynamic_pointer_cast<SimOperation>(item)) {
      items.push_back(operationOf(*op, names));
    } else if (auto folder = std::dynamic_pointer_cast<SimFolder>(item)) {
      ordered_json f;
      f["folder"] = folder->name();
      // The cast is unchecked: a folder's operations must be a SimOperations.
      f["items"] = itemsOf(*std::static_pointer_cast<SimOperations>(folder->operations()), names);
      items.push_back(std::move(f));
    }
  }
  return items;
}

}  // namespace

ordered_json camTree(const SimCAM& cam) {
  // Made anew for each call, so face numbers come from the bodies as they are now, and shared by
  // all setups, so a body used in several is numbered once.
  EntityNames names;
  ordered_json setups = ordered_json::array();
  for (const auto& s : std::static_pointer_cast<SimSetups>(cam.setups())->items) {
    ordered_json j;
    j["name"] = s->name();
    j["active"] = s->isActive();
    j["items"] = itemsOf(*std::static_pointer_cast<SimOperations>(s->operations()), names);
    setups.push_back(std::move(j));
  }
  ordered_json root;
  root["setups"] = std::move(setups);
  return root;
}

}  // namespace sim
