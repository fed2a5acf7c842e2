#include "host/sim/cam_tree.h"

#include <cmath>

#include "host/sim/cam_surfaces.h"
#include "host/sim/cam_tools.h"

namespace sim {

namespace {

using nlohmann::ordered_json;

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
  t["diameterMm"] = dv ? ordered_json(dv->value() * 10.0) : ordered_json(nullptr);
  t["productId"] = text("tool_productId");
  t["description"] = tool->description();
  return t;
}

std::string selectionText(const SimParameter& p) {
  switch (p.def().kind) {
    case ParamKind::Curves: return std::to_string(p.curves ? p.curves->count() : 0) + " curve selections";
    case ParamKind::Entities: return std::to_string(p.entities.size()) + " entities";
    case ParamKind::Groups: return std::to_string(p.groups ? p.groups->count() : 0) + " surface groups";
    default: return {};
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
  if (r.restAreaMm2) j["unreachedAreaMm2"] = rounded(*r.restAreaMm2, 1e-3);
  if (!r.holes.empty()) j["holes"] = r.holes.size();
  if (!r.warning.empty()) j["warning"] = r.warning;
  return j;
}

ordered_json operationOf(const SimOperation& op) {
  const ItemState& st = op.state();
  ordered_json o;
  o["operation"] = st.name;
  o["strategy"] = st.strategy.name;
  o["tool"] = toolOf(op.toolRef());
  if (op.isGenerating()) o["toolpath"] = "generating";
  else if (!op.hasToolpath()) o["toolpath"] = "none";
  else o["toolpath"] = op.isToolpathValid() ? "valid" : "invalid";
  if (!op.generationMessage().empty()) o["message"] = op.generationMessage();
  if (const auto& path = op.toolpathResult(); path && path->valid) o["result"] = resultOf(*path);
  ordered_json params = ordered_json::object();
  for (const auto& p : st.params->all()) {
    const ParamDef& s = p->def();
    if (s.kind == ParamKind::Curves || s.kind == ParamKind::Entities || s.kind == ParamKind::Groups) {
      bool empty = s.kind == ParamKind::Curves ? (!p->curves || p->curves->count() == 0)
                   : s.kind == ParamKind::Entities ? p->entities.empty()
                                                   : (!p->groups || p->groups->count() == 0);
      if (!empty) params[s.name] = selectionText(*p);
    } else if (!s.readOnly && p->expression() != s.defaultExpression) {
      params[s.name] = p->expression();
    }
  }
  o["parameters"] = std::move(params);
  if (st.strategy.threeD) o["surfaces"] = surfacesJson(*st.params);
  return o;
}

ordered_json itemsOf(const SimOperations& ops) {
  ordered_json items = ordered_json::array();
  for (const auto& item : ops.items()) {
    if (auto op = std::dynamic_pointer_cast<SimOperation>(item)) {
      items.push_back(operationOf(*op));
    } else if (auto folder = std::dynamic_pointer_cast<SimFolder>(item)) {
      ordered_json f;
      f["folder"] = folder->name();
      f["items"] = itemsOf(*std::static_pointer_cast<SimOperations>(folder->operations()));
      items.push_back(std::move(f));
    }
  }
  return items;
}

}  // namespace

ordered_json camTree(const SimCAM& cam) {
  ordered_json setups = ordered_json::array();
  for (const auto& s : std::static_pointer_cast<SimSetups>(cam.setups())->items) {
    ordered_json j;
    j["name"] = s->name();
    j["active"] = s->isActive();
    j["items"] = itemsOf(*std::static_pointer_cast<SimOperations>(s->operations()));
    setups.push_back(std::move(j));
  }
  ordered_json root;
  root["setups"] = std::move(setups);
  return root;
}

}  // namespace sim
