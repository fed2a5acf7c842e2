#include "app/svg_picture.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>

#include "app/driver.h"
#include "host/api/brep.h"
#include "host/sim/brep_outline.h"

namespace driver {

namespace {

constexpr const char* COLOURS[] = {"#e6194b", "#3cb44b", "#4363d8", "#f58231", "#911eb4", "#42d4f4",
                                   "#f032e6", "#bfef45", "#469990", "#9a6324", "#800000", "#000075"};

struct FacePicture {
  std::string token;
  std::vector<std::pair<double, double>> points;  // setup X, Y in mm
  double top = 0;                                 // highest setup Z, mm: higher faces are drawn over lower ones
};

std::vector<host::Ptr<host::BRepBody>> bodies_of(const host::Ptr<host::Setup>& setup) {
  std::vector<host::Ptr<host::BRepBody>> bodies;
  auto models = setup->models();
  for (size_t i = 0; models && i < models->count(); ++i) {
    auto model = models->item(i);
    if (auto body = host::cast<host::BRepBody>(model)) bodies.push_back(body);
    else if (auto occ = host::cast<host::Occurrence>(model))
      for (const auto& b : occ->bRepBodies()) bodies.push_back(b);
    else if (auto comp = host::cast<host::Component>(model))
      for (const auto& b : comp->bRepBodies()) bodies.push_back(b);
  }
  return bodies;
}

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

}  // namespace

void write_svg(const std::string& path, const host::Ptr<host::Setup>& setup, const FaceFamilies& families,
               const std::vector<ToolpathDrawing>& toolpaths) {
  host::Point3D origin;
  host::Vector3D x_axis, y_axis, z_axis;
  setup->workCoordinateSystem().getAsCoordinateSystem(origin, x_axis, y_axis, z_axis);
  host::Matrix3D to_setup = host::Matrix3D::create();
  to_setup.setWithCoordinateSystem(origin, x_axis, y_axis, z_axis);
  to_setup.invert();

  std::vector<FacePicture> faces;
  double x0 = std::numeric_limits<double>::max(), y0 = x0, x1 = -x0, y1 = -x0;
  for (const auto& body : bodies_of(setup))
    for (const auto& face : body->faces()) {
      FacePicture picture{face->entityToken(), {}, -std::numeric_limits<double>::max()};
      for (auto p : sim::faceOutline(face)) {
        p.transformBy(to_setup);
        picture.points.emplace_back(p.x * 10.0, p.y * 10.0);
        picture.top = std::max(picture.top, p.z * 10.0);
        x0 = std::min(x0, p.x * 10.0), x1 = std::max(x1, p.x * 10.0);
        y0 = std::min(y0, p.y * 10.0), y1 = std::max(y1, p.y * 10.0);
      }
      if (!picture.points.empty()) faces.push_back(std::move(picture));
    }
  if (faces.empty()) x0 = y0 = 0, x1 = y1 = 1;
  // A path that starts beyond the stock widens the picture so that it shows whole.
  for (const auto& drawing : toolpaths)
    for (const auto& cut : drawing.cuts)
      for (const auto& [x, y] : cut) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  std::stable_sort(faces.begin(), faces.end(), [](const auto& a, const auto& b) { return a.top < b.top; });

  std::map<std::string, size_t> family_of;  // token -> family index; the first family listing a face wins
  for (size_t f = 0; f < families.size(); ++f)
    for (const auto& token : families[f].second) family_of.emplace(token, f);

  const double margin = 5, legend_w = 60;
  const double width = x1 - x0 + 2 * margin + legend_w, height = std::max(y1 - y0, 10.0 * families.size()) + 2 * margin;
  std::ofstream out(path);
  if (!out) throw UsageError("option --svg: cannot write '" + path + "'");
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << number(width) << "mm\" height=\"" << number(height)
      << "mm\" viewBox=\"0 0 " << number(width) << " " << number(height) << "\">\n"
      << "<title>Setup " << escaped(setup->name()) << " seen from +Z</title>\n<g id=\"faces\" stroke=\"#333\" "
      << "stroke-width=\"0.2\">\n";
  // Setup Y points up in the picture.
  auto px = [&](double x) { return number(x - x0 + margin); };
  auto py = [&](double y) { return number(y1 - y + margin); };
  for (const auto& face : faces) {
    auto it = family_of.find(face.token);
    out << "<polygon id=\"" << escaped(face.token) << "\" fill=\""
        << (it == family_of.end() ? std::string("none") : COLOURS[it->second % std::size(COLOURS)]) << "\""
        << (it == family_of.end() ? "" : " fill-opacity=\"0.6\"") << " points=\"";
    for (size_t i = 0; i < face.points.size(); ++i)
      out << (i ? " " : "") << px(face.points[i].first) << "," << py(face.points[i].second);
    out << "\"/>\n";
  }
  out << "</g>\n";
  if (!toolpaths.empty()) {
    out << "<g id=\"toolpaths\" fill=\"none\" stroke-width=\"0.15\">\n";
    for (size_t o = 0; o < toolpaths.size(); ++o) {
      out << "<g class=\"toolpath\" stroke=\"" << COLOURS[o % std::size(COLOURS)] << "\"><title>"
          << escaped(toolpaths[o].operation) << "</title>\n";
      for (const auto& cut : toolpaths[o].cuts) {
        out << "<polyline points=\"";
        for (size_t i = 0; i < cut.size(); ++i) out << (i ? " " : "") << px(cut[i].first) << "," << py(cut[i].second);
        out << "\"/>\n";
      }
      out << "</g>\n";
    }
    out << "</g>\n";
  }
  out << "<g id=\"legend\" font-family=\"sans-serif\" font-size=\"4\">\n";
  for (size_t f = 0; f < families.size(); ++f) {
    const double lx = x1 - x0 + 2 * margin, ly = margin + 8.0 * f;
    out << "<rect x=\"" << number(lx) << "\" y=\"" << number(ly) << "\" width=\"5\" height=\"5\" fill=\""
        << COLOURS[f % std::size(COLOURS)] << "\"/><text x=\"" << number(lx + 7) << "\" y=\"" << number(ly + 4)
        << "\">" << escaped(families[f].first) << " (" << families[f].second.size() << ")</text>\n";
  }
  out << "</g>\n</svg>\n";
}

}  // namespace driver
