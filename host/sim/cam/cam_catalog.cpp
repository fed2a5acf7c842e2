/*
 * Reads a JSON strategy catalog into memory and answers lookups by name. fromFile parses the text,
 * then builds each strategy, with paramOf turning every parameter entry into a ParamDef and the
 * small helpers mapping its words to enums. JSON errors leave as HostError, so a partly read
 * catalog is not returned. The strategies sit in a map for lookup, while order_ keeps the file's
 * order.
 */
#include "host/sim/cam/cam_catalog.h"

#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "host/api/core.h"

namespace sim {

namespace {

using nlohmann::json;

// The table is built once, on the first call; a word outside it ends the load with HostError.
ParamKind kindOf(const std::string& s) {
  static const std::map<std::string, ParamKind> kinds = {
      {"number", ParamKind::Number},     {"integer", ParamKind::Integer}, {"bool", ParamKind::Bool},
      {"choice", ParamKind::Choice},     {"string", ParamKind::String},   {"curves", ParamKind::Curves},
      {"entities", ParamKind::Entities}, {"groups", ParamKind::Groups}};
  auto it = kinds.find(s);
  if (it == kinds.end()) throw host::HostError("strategy catalog: unknown parameter kind \"" + s + "\"");
  return it->second;
}

Dimension dimOf(const std::string& s) {
  static const std::map<std::string, Dimension> dims = {{"none", Dimension::None},       {"length", Dimension::Length},
                                                        {"angle", Dimension::Angle},     {"feed", Dimension::Feed},
                                                        {"spindle", Dimension::Spindle}, {"time", Dimension::Time}};
  auto it = dims.find(s);
  if (it == dims.end()) throw host::HostError("strategy catalog: unknown unit \"" + s + "\"");
  return it->second;
}

// Unlike a kind or a unit, a word not listed here is accepted and means Any.
EntityKind takesOf(const std::string& s) {
  if (s == "faces") return EntityKind::Faces;
  if (s == "edges") return EntityKind::Edges;
  if (s == "points") return EntityKind::Points;
  return EntityKind::Any;
}

// Keys read with at() are mandatory and throw when absent; those read with value() fall back to
// the given default.
std::shared_ptr<const ParamDef> paramOf(const json& j) {
  auto p = std::make_shared<ParamDef>();
  p->name = j.at("name").get<std::string>();
  p->title = j.value("title", p->name);
  p->kind = kindOf(j.at("kind").get<std::string>());
  // Only a Number has a unit; for other kinds the key is not read and dim stays None.
  if (p->kind == ParamKind::Number) p->dim = dimOf(j.value("unit", "none"));
  p->defaultExpression = j.value("default", "");
  if (j.contains("choices")) p->choices = j.at("choices").get<std::vector<std::string>>();
  p->enabledBy = j.value("enabledBy", "");
  std::string range = j.value("range", "");
  p->positive = range == "positive";
  p->nonNegative = range == "nonNegative";
  p->readOnly = j.value("readOnly", false);
  p->takes = takesOf(j.value("takes", "any"));
  return p;
}

}  // namespace

// The first match wins, so a strategy's own parameter hides one of the same name from a shared
// group.
const ParamDef* StrategyDef::find(const std::string& n) const {
  for (const auto& p : parameters)
    if (p->name == n) return p.get();
  return nullptr;
}

std::shared_ptr<Catalog> Catalog::fromFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw host::HostError("strategy catalog: cannot read " + path);
  json root;
  try {
    root = json::parse(in);
  } catch (const json::exception& e) {
    throw host::HostError("strategy catalog: " + std::string(e.what()));
  }
  auto cat = std::make_shared<Catalog>();
  try {
    const json& groups = root.at("parameterGroups");
    for (const json& s : root.at("strategies")) {
      StrategyDef def;
      def.name = s.at("name").get<std::string>();
      def.title = s.value("title", def.name);
      def.toolTypes = s.value("toolTypes", std::vector<std::string>{});
      def.threeD = s.value("family", std::string()) == "3d";
      // The strategy's own parameters first, then its shared groups, as the host lists them.
      for (const json& p : s.value("parameters", json::array())) def.parameters.push_back(paramOf(p));
      // A shared group is expanded afresh for each strategy, so removing a parameter from one
      // leaves the others intact. A group name absent from parameterGroups throws.
      for (const json& g : s.value("groups", json::array()))
        for (const json& p : groups.at(g.get<std::string>())) def.parameters.push_back(paramOf(p));
      for (const json& r : s.value("requires", json::array())) {
        Requirement req;
        req.parameter = r.at("parameter").get<std::string>();
        if (r.contains("when")) {
          for (auto& [k, v] : r.at("when").items()) {
            req.whenParameter = k;
            req.whenValue = v.get<std::string>();
          }
        }
        def.requirements.push_back(req);
      }
      for (const json& g : s.value("defaultGroups", json::array())) {
        if (g == "model") def.modelGroup = true;
        if (g == "drive") def.driveGroup = true;
      }
      // The name is taken here because the next statement moves def away.
      cat->order_.push_back(def.name);
      cat->strategies_.emplace(def.name, std::move(def));
    }
  } catch (const json::exception& e) {
    throw host::HostError("strategy catalog: " + std::string(e.what()));
  }
  return cat;
}

std::shared_ptr<const Catalog> Catalog::standard() {
  static std::once_flag once;
  static std::shared_ptr<const Catalog> cat;
  // If loading throws, the flag stays unset and the next call tries again; threads arriving during
  // a load wait for it.
  std::call_once(once, [] { cat = fromFile(KELVANE_STRATEGIES_JSON); });
  return cat;
}

// The pointer refers into the map, so it is valid only while the catalog lives.
const StrategyDef* Catalog::strategy(const std::string& name) const {
  auto it = strategies_.find(name);
  return it == strategies_.end() ? nullptr : &it->second;
}

std::vector<std::string> Catalog::strategyNames() const { return order_; }

// Removes the first parameter of that name and returns at once, since erase invalidates the loop's
// iterators. A pointer from StrategyDef::find to the removed entry dangles unless something else
// shares its ownership.
bool Catalog::removeParameter(const std::string& strategy, const std::string& parameter) {
  auto it = strategies_.find(strategy);
  if (it == strategies_.end()) return false;
  auto& ps = it->second.parameters;
  for (auto p = ps.begin(); p != ps.end(); ++p) {
    if ((*p)->name == parameter) {
      ps.erase(p);
      return true;
    }
  }
  return false;
}

}  // namespace sim
