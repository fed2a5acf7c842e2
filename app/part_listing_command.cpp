// kelvane-sim inspect [PART]: opens a STEP part as the host does, makes a setup on it and prints what the add-in
// will see: bodies, faces by surface kind, loops, and per face its token and the file's name for it.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>

#include <nlohmann/json.hpp>

#include "app/driver.h"
#include "host/api/brep.h"
#include "host/api/cam.h"
#include "host/sim/brep/brep_document.h"
#include "host/sim/cam/cam_product.h"

namespace driver {

namespace {

// The names are also written to the JSON, as keys of surfaceTypeCounts and as surfaceKind, so
// changing one changes that output. A type outside the cases gives "?".
const char* kindName(host::SurfaceTypes t) {
  switch (t) {
    case host::SurfaceTypes::PlaneSurfaceType:
      return "plane";
    case host::SurfaceTypes::CylinderSurfaceType:
      return "cylinder";
    case host::SurfaceTypes::ConeSurfaceType:
      return "cone";
    case host::SurfaceTypes::SphereSurfaceType:
      return "sphere";
    case host::SurfaceTypes::TorusSurfaceType:
      return "torus";
    case host::SurfaceTypes::EllipticalCylinderSurfaceType:
      return "elliptical cylinder";
    case host::SurfaceTypes::EllipticalConeSurfaceType:
      return "elliptical cone";
    case host::SurfaceTypes::NurbsSurfaceType:
      return "NURBS";
  }
  return "?";
}

// Four decimals for the printed text. Values that would round to zero are replaced by 0.0 first,
// so -0.00003 prints as "0.0000" and not "-0.0000".
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", std::abs(v) < 5e-5 ? 0.0 : v);
  return buf;
}

std::string point(const host::Point3D& p) { return "(" + num(p.x) + ", " + num(p.y) + ", " + num(p.z) + ")"; }
std::string vec(const host::Vector3D& v) { return "(" + num(v.x) + ", " + num(v.y) + ", " + num(v.z) + ")"; }

// An array of three numbers at full precision, unlike the rounded text of point().
nlohmann::ordered_json pointJson(const host::Point3D& p) { return {p.x, p.y, p.z}; }

}  // namespace

// Works on the host's document directly, with no Session and no add-in. Text is printed while the
// JSON report is built beside it from the same values; the report is written at the end, if asked
// for.
int run_inspect(const Args& args) {
  PartOptions o;
  std::map<std::string, std::string> unused;
  // The returned list can hold only --addin and --appdata with their values, since
  // parse_part_options throws on any other unknown option. The map stays empty because no value
  // options are passed.
  if (!parse_part_options(args, o, {}, unused).empty())
    throw UsageError("inspect starts no add-in: no --addin or --appdata");
  auto doc = sim::openStepDocument(o.part, {.scale = o.scale});
  auto design = sim::designOf(doc);
  const auto& bodies = design->rootComponent()->bRepBodies();

  // Every body of the part becomes a model of the setup.
  host::Entities models(bodies.begin(), bodies.end());
  sim::SetupOptions setupOptions;
  setupOptions.flipped = o.flip;
  setupOptions.stockOffsetMm = o.stockOffsetMm;
  auto setup = sim::addSetup(doc, models, setupOptions);
  // The stock corners keep their default values when the setup has no stock box, and are printed
  // and reported all the same.
  host::Point3D origin, stockMin, stockMax;
  host::Vector3D xAxis, yAxis, zAxis;
  setup->workCoordinateSystem().getAsCoordinateSystem(origin, xAxis, yAxis, zAxis);
  if (auto stock = setup->stockBox()) {
    stockMin = stock->minPoint();
    stockMax = stock->maxPoint();
  }

  std::ostream& out = std::cout;
  out << "Part: " << o.part << (o.scale != 1 ? " (scaled x" + num(o.scale) + ")" : "") << "\n";
  out << "Setup \"" << setup->name() << "\": Z " << vec(zAxis) << (o.flip ? " (flipped)" : "") << ", origin "
      << point(origin) << " cm, stock " << point(stockMin) << " to " << point(stockMax) << " cm\n";
  out << "Bodies: " << bodies.size() << "\n";
  // What the file holds beyond its solids is not part of the design; say so rather than lose it silently.
  for (const auto& line : design->droppedFromFile()) out << "Dropped: " << line << "\n";

  // An ordered_json keeps keys in the order they are added, so the order of the statements below
  // is the order in the file.
  nlohmann::ordered_json report;
  report["part"] = o.part;
  report["setup"] = {{"name", setup->name()},           {"flipped", o.flip},
                     {"origin", pointJson(origin)},     {"zAxis", {zAxis.x, zAxis.y, zAxis.z}},
                     {"stockMin", pointJson(stockMin)}, {"stockMax", pointJson(stockMax)}};
  report["dropped"] = design->droppedFromFile();
  report["bodies"] = nlohmann::ordered_json::array();

  // The faces are walked twice: once for the totals, which are printed first, and once for the
  // line and JSON entry of each face.
  for (const auto& body : bodies) {
    // Holds just the kinds that occur, sorted by enum value, so the text and the JSON list them in
    // the same order.
    std::map<host::SurfaceTypes, int> kinds;
    size_t loops = 0, outer = 0;
    for (const auto& f : body->faces()) {
      ++kinds[f->geometry()->surfaceType()];
      loops += f->loops().size();
      // isOuter() adds 1 or 0. The rest are the inner loops, so loops - outer cannot go below
      // zero.
      for (const auto& l : f->loops()) outer += l->isOuter();
    }
    auto box = body->boundingBox();
    out << "\nBody " << body->entityToken() << " \"" << body->name() << "\": " << body->faces().size() << " faces, "
        << body->edges().size() << " edges, " << body->vertices().size() << " vertices"
        << (body->isSolid() ? ", solid" : "") << ", box " << point(box->minPoint()) << " to " << point(box->maxPoint())
        << " cm\n";
    out << "  Faces by surface type:";
    for (const auto& [k, n] : kinds) out << " " << kindName(k) << " " << n << ";";
    out << "\n  Loops: " << loops << " (" << outer << " outer, " << loops - outer << " inner)\n  Faces:\n";

    nlohmann::ordered_json jb;
    jb["token"] = body->entityToken();
    jb["name"] = body->name();
    jb["isSolid"] = body->isSolid();
    // Set explicitly so that a body without faces gives {} here and [] for "faces"; an untouched
    // value would be written as null.
    jb["surfaceTypeCounts"] = nlohmann::ordered_json::object();
    for (const auto& [k, n] : kinds) jb["surfaceTypeCounts"][kindName(k)] = n;
    jb["faces"] = nlohmann::ordered_json::array();
    for (const auto& f : body->faces()) {
      auto type = f->geometry()->surfaceType();
      // May be empty: the text then leaves the step part out, while the JSON keeps the key with an
      // empty string.
      std::string name = sim::SimDesign::stepName(f);
      std::string loopText;
      nlohmann::ordered_json jl = nlohmann::ordered_json::array();
      for (const auto& l : f->loops()) {
        // One entry per loop with its number of co-edges. A face with a four-sided outline and a
        // hole bounded by one edge reads "outer:4 inner:1"; a face with no loops prints "none"
        // below.
        loopText += (loopText.empty() ? "" : " ") + std::string(l->isOuter() ? "outer:" : "inner:") +
                    std::to_string(l->coEdges().size());
        nlohmann::ordered_json edges = nlohmann::ordered_json::array();
        for (const auto& e : l->edges()) edges.push_back(e->entityToken());
        jl.push_back({{"isOuter", l->isOuter()}, {"coEdgeCount", l->coEdges().size()}, {"edges", edges}});
      }
      // Only the columns go through the fixed buffer, where snprintf cuts off what does not fit.
      // The loop list and the step name can be of any length, so they are streamed after it.
      char line[96];
      std::snprintf(line, sizeof line, "    %-10s %-9s area %10s cm2  loops ", f->entityToken().c_str(), kindName(type),
                    num(f->area()).c_str());
      out << line << (loopText.empty() ? "none" : loopText) << (name.empty() ? "" : "  step \"" + name + "\"") << "\n";
      // The kind is given twice, as the enum's number and as its name, and the area is unrounded.
      jb["faces"].push_back({{"token", f->entityToken()},
                             {"surfaceType", static_cast<int>(type)},
                             {"surfaceKind", kindName(type)},
                             {"stepName", name},
                             {"area", f->area()},
                             {"loops", jl}});
    }
    report["bodies"].push_back(jb);
  }

  // The text is already out by now, so a file that cannot be opened costs the JSON alone; the
  // exception makes main exit with 1.
  if (!o.json.empty()) {
    std::ofstream f(o.json);
    if (!f) throw std::runtime_error("cannot write " + o.json);
    f << report.dump(2) << "\n";
    if (!f) throw std::runtime_error("cannot write " + o.json);
  }
  // No add-in ran, so there are no failure messages to count and outcome_status is not needed.
  return 0;
}

}  // namespace driver
