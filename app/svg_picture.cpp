/*
 * Turns a setup, its face families and its toolpaths into one SVG file. The scene builder supplies
 * items holding rings, a height and indices into the family list, and a single scale and offset
 * map setup millimetres to pixels. The whole layout is worked out before the first byte is
 * written, because the root element states the picture's height. Elements then go out from back to
 * front: faces, walls and openings, toolpaths, their numbers, axes, and last the scale bar and
 * legend. Family and operation indices tie the drawing to the legend, so both must derive colours
 * and dashes in the same way.
 */
#include "app/svg_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "app/driver.h"
#include "app/picture_scene.h"

namespace driver {

namespace {

using picture::Ring;
using picture::Scene;
using picture::SceneItem;

// ---- layout, in pixels at 1400 wide
constexpr double kWidth = 1400;
// Taken off the drawing's width together with both margins: 1400 - 390 - 48 leaves 962 pixels for
// the part.
constexpr double kLegendWidth = 390;
constexpr double kMargin = 24;
constexpr double kHeading = 48;  // above the drawing
constexpr double kFooter = 76;   // below it: the scale bar
// Limits tall, narrow parts, which would otherwise be scaled to the full width and give a very
// long picture.
constexpr double kMaxDrawingHeight = 1600;
constexpr double kRow = 22;          // a legend line
constexpr double kText = 15;         // legend text
constexpr size_t kLegendChars = 40;  // an operation's name beyond this is cut short
constexpr double kStripe = 5;        // a band of a face that several families take
constexpr double kPathStep = 0.4;    // the least step drawn along a toolpath

// Fills of the families, by the names the main dialog gives them: the same family has the same colour in every
// picture. Light enough for the toolpaths drawn over them.
constexpr std::pair<const char*, const char*> FAMILY_FILLS[] = {
    {"Roughing", "#fb8072"},       {"Finishing", "#80b1d3"},    {"Pocket", "#b3de69"},    {"Through Pocket", "#fdb462"},
    {"Bore Milling", "#bc80bd"},   {"Drilling", "#ffed6f"},     {"Pre-Drill", "#ccebc5"}, {"Tapping", "#8dd3c7"},
    {"Thread Milling", "#bebada"}, {"Chamfer Hole", "#fccde5"}, {"A.Pocket", "#e5c494"},  {"3D Rough", "#ffffb3"},
    {"3D Finish", "#66c2a5"},
};
// For a family of another name, in turn.
constexpr const char* SPARE_FILLS[] = {"#d4b9da", "#c7e9b4", "#fdd0a2", "#9ecae1", "#e7969c"};

// Toolpaths: dark colours, then the same colours dashed, so that no two operations of a program share a style.
constexpr const char* PATH_COLOURS[] = {"#e41a1c", "#377eb8", "#2b8a2b", "#984ea3", "#ff7f00", "#a65628",
                                        "#e7298a", "#0f8b9c", "#000000", "#6b6b00", "#1a1a80", "#8c1c4a"};
// The empty entry means a solid line. Twelve colours by four patterns give 48 styles before the
// sequence starts again.
constexpr const char* PATH_DASHES[] = {"", "9 4", "2 3", "12 3 2 3"};

constexpr const char* kOutline = "#6b6b6b";
constexpr const char* kWallBorder = "#4a4a4a";

// One decimal is a tenth of a pixel, enough for the drawing and short in the file. Small negative
// values such as -0.04 print as "-0.0", which is turned into "0.0" so that equal positions read
// the same.
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  std::string s = text;
  if (s == "-0.0") s = "0.0";
  return s;
}

// Works on one character at a time, so the ampersand of an entity just written is not escaped
// again. The result fits both element text and attributes in double quotes, the two places it is
// used.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

// At most `chars` characters (not bytes: names hold "⌀"), with an ellipsis where it was cut.
std::string shortened(const std::string& text, size_t chars) {
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the cut falls
  // before a whole character. With a limit of 3, "⌀10 mm" stops at byte 5, as "⌀" takes three
  // bytes, and becomes "⌀10…".
  size_t count = 0, at = 0;
  for (; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    if (count++ == chars) break;
  }
  return at >= text.size() ? text : text.substr(0, at) + "…";
}

// "#rrggbb" moved towards white by `amount` (0 to 1).
std::string lightened(const std::string& colour, double amount) {
  // Each channel covers the given share of its distance to 255. "#fb8072" at 0.45 goes from 251,
  // 128, 114 to 253, 185, 177, which is "#fdb9b1". A colour that does not parse as three hex pairs
  // comes back unchanged.
  unsigned r = 0, g = 0, b = 0;
  if (amount <= 0 || std::sscanf(colour.c_str(), "#%02x%02x%02x", &r, &g, &b) != 3) return colour;
  auto mix = [&](unsigned c) { return static_cast<unsigned>(std::lround(c + (255 - c) * amount)); };
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", mix(r), mix(g), mix(b));
  return text;
}

// Under toolpaths the fills are paler, so that the paths read over them.
std::vector<std::string> fills_of(const FaceFamilies& families, bool under_toolpaths) {
  // Runs parallel to the families: the fill at an index belongs to the family at that index, and
  // the scene's items refer to families by that index.
  std::vector<std::string> fills;
  // Advances just for families without a fixed colour, so the known ones do not use up spares;
  // after the fifth spare the colours repeat.
  size_t spare = 0;
  for (const auto& family : families) {
    const auto* known = std::find_if(std::begin(FAMILY_FILLS), std::end(FAMILY_FILLS),
                                     [&](const auto& f) { return family.name == f.first; });
    const std::string fill =
        known != std::end(FAMILY_FILLS) ? known->second : SPARE_FILLS[spare++ % std::size(SPARE_FILLS)];
    fills.push_back(lightened(fill, under_toolpaths ? 0.45 : 0.0));
  }
  return fills;
}

// A face no family takes: light grey, darker the deeper it lies, so that depths read at a glance.
std::string neutral_fill(double height, double z0, double z1) {
  // Runs from 0 at the deepest level to 1 at the highest, giving greys from 196 to 246; halfway is
  // 221, "#dddddd". When both heights are equal there is no depth to show, and the division by
  // zero is avoided by taking the lightest grey.
  const double t = z1 > z0 ? std::clamp((height - z0) / (z1 - z0), 0.0, 1.0) : 1.0;
  const int level = static_cast<int>(std::lround(196 + t * (246 - 196)));
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", level, level, level);
  return text;
}

// The largest of 1, 2, 5 times a power of ten not above `most` (mm).
double round_length(double most) {
  // Written as a negation so that NaN is caught along with zero and negative lengths, none of
  // which has a usable logarithm.
  if (!(most > 0)) return 1;
  // The power of ten at or below the limit. For 38 mm it is 10; 50 is too long, 20 fits, so 20 is
  // returned.
  const double power = std::pow(10.0, std::floor(std::log10(most)));
  for (double step : {5.0, 2.0, 1.0})
    if (step * power <= most) return step * power;
  // Reached when rounding in the logarithm or the power leaves even one times the power slightly
  // above the limit.
  return power;
}

// Default stream formatting drops trailing zeros, so 20 gives "20 mm" and 0.5 gives "0.5 mm".
std::string length_text(double mm) {
  std::ostringstream out;
  out << mm << " mm";
  return out.str();
}

// Y is subtracted because SVG counts it downwards while the setup's Y points up.
struct Frame {
  double scale = 1, ox = 0, oy = 0;  // picture = (ox + scale x, oy - scale y)
  double px(double x) const { return ox + scale * x; }
  double py(double y) const { return oy - scale * y; }
};

// Writes each ring as one subpath: after an "M" point, SVG reads further coordinate pairs as
// straight lines, so no "L" is needed. Empty rings are skipped. Closing adds "Z" for outlines that
// are filled; walls stay open, or a line would join their two ends.
std::string path_data(const std::vector<Ring>& rings, const Frame& frame, bool close) {
  std::string d;
  for (const auto& ring : rings) {
    if (ring.empty()) continue;
    for (size_t i = 0; i < ring.size(); ++i)
      d += (i ? " " : (d.empty() ? "M" : " M")) + number(frame.px(ring[i].first)) + "," +
           number(frame.py(ring[i].second));
    if (close) d += " Z";
  }
  return d;
}

}  // namespace

// The row number in the fill table, so that table's order is also the legend order: "Roughing" is
// 0, and a name not in it gets 13, one past the last row. Moving a row changes the order of
// families in the picture.
size_t family_rank(const std::string& name) {
  const auto* known =
      std::find_if(std::begin(FAMILY_FILLS), std::end(FAMILY_FILLS), [&](const auto& f) { return name == f.first; });
  return static_cast<size_t>(known - std::begin(FAMILY_FILLS));
}

void write_svg(const std::string& path, const host::Ptr<host::Setup>& setup, const FaceFamilies& families,
               const std::vector<ToolpathDrawing>& toolpaths, const std::string& what) {
  const Scene scene = picture::build_scene(setup, families);
  const std::vector<std::string> fills = fills_of(families, !toolpaths.empty());

  // The extent drawn: the part, the setup's origin and every toolpath (a path may start beyond the stock).
  double x0 = std::min(scene.x0, 0.0), x1 = std::max(scene.x1, 0.0);
  double y0 = std::min(scene.y0, 0.0), y1 = std::max(scene.y1, 0.0);
  // Hole centres count as well as cuts, so a drilling operation outside the part widens the view
  // too.
  for (const auto& drawing : toolpaths) {
    for (const auto& cut : drawing.cuts)
      for (const auto& [x, y] : cut)
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    for (const auto& [x, y] : drawing.holes)
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  // The lower bound keeps the scale finite when the extent has no width or height.
  const double part_w = std::max(x1 - x0, 1e-3), part_h = std::max(y1 - y0, 1e-3);
  const double drawing_w = kWidth - kLegendWidth - 2 * kMargin;
  Frame frame;
  // The tighter of the two limits wins, with the same scale for X and Y. A 100 x 50 mm extent gets
  // min(9.62, 32) = 9.62 pixels per mm; at 100 x 400 mm the height decides, min(9.62, 4) = 4.
  frame.scale = std::min(drawing_w / part_w, kMaxDrawingHeight / part_h);
  // Centres the drawing in its column. At scale 4 a 100 mm width takes 400 of the 962 pixels, so
  // x0 lands 24 + 281 = 305 pixels from the left.
  frame.ox = kMargin + (drawing_w - part_w * frame.scale) / 2 - x0 * frame.scale;
  // Places the largest Y exactly below the heading; the smallest Y then falls on drawing_bottom.
  frame.oy = kHeading + y1 * frame.scale;
  const double drawing_bottom = kHeading + part_h * frame.scale;

  // Legend lines, to know the picture's height before writing it.
  std::vector<size_t> counts(families.size(), 0);
  for (size_t f = 0; f < families.size(); ++f) {
    // The set removes faces listed by more than one operation, so the legend gives the number of
    // distinct faces.
    counts[f] = std::set<std::string>(families[f].faces.begin(), families[f].faces.end()).size();
    // A family selected by edges alone has no faces to count, so the rings of its openings are
    // counted. An opening counts for the first family it names, the one whose colour fills it.
    if (families[f].faces.empty())
      for (const auto& item : scene.items)
        if (item.kind == SceneItem::Kind::Opening && item.families.front() == f) counts[f] += item.rings.size();
  }
  const double legend_x = kWidth - kLegendWidth + 6;
  const double families_top = kHeading;
  // One row for the legend heading and one per family come first: with three families this is 48 +
  // 22 * 4 = 136.
  const double neutral_row = families_top + kRow * (1 + families.size());
  const double toolpaths_top = neutral_row + kRow * 2;
  const double legend_bottom = toolpaths.empty() ? neutral_row + kRow : toolpaths_top + kRow * (1 + toolpaths.size());
  // Drawing and legend stand side by side, so the taller one sets the height: a small part with
  // many operations still shows its whole legend.
  const double height = std::ceil(std::max(drawing_bottom + kFooter, legend_bottom + kMargin));

  std::ofstream out(path);
  if (!out) throw UsageError("option --svg: cannot write '" + path + "'");
  const std::string heading = setup->name() + " seen from +Z" + (what.empty() ? "" : ": " + what);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << number(kWidth) << "\" height=\"" << number(height)
      << "\" viewBox=\"0 0 " << number(kWidth) << " " << number(height)
      << "\" font-family=\"DejaVu Sans, sans-serif\">\n"
      << "<title>" << escaped(heading) << "</title>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
      << "<text x=\"" << number(kMargin) << "\" y=\"30\" font-size=\"20\" font-weight=\"bold\">" << escaped(heading)
      << "</text>\n";

  // Stripes for the faces several families take: a band of each family's colour in turn.
  auto stripes_id = [](const std::vector<size_t>& taken) {
    // Builds the id from family indices, so {0, 2} gives "stripes-0-2". The pattern definition and
    // the fills that refer to it both use this, which keeps the two in step.
    std::string id = "stripes";
    for (size_t f : taken) id += "-" + std::to_string(f);
    return id;
  };
  // A set, so each combination of families gets one pattern however many faces share it. Openings
  // are left out because they are filled with their first family's colour alone.
  std::set<std::vector<size_t>> shared;
  for (const auto& item : scene.items)
    if (item.kind != SceneItem::Kind::Opening && item.families.size() > 1) shared.insert(item.families);
  if (!shared.empty()) {
    out << "<defs>\n";
    for (const auto& taken : shared) {
      // The tile is as wide as all its bands together, 10 pixels for two families, so the bands
      // repeat without a gap. Rotating the pattern makes them run diagonally.
      const double period = kStripe * static_cast<double>(taken.size());
      out << "<pattern id=\"" << stripes_id(taken) << "\" patternUnits=\"userSpaceOnUse\" width=\"" << number(period)
          << "\" height=\"" << number(period) << "\" patternTransform=\"rotate(45)\">";
      for (size_t k = 0; k < taken.size(); ++k)
        out << "<rect x=\"" << number(kStripe * static_cast<double>(k)) << "\" width=\"" << number(kStripe)
            << "\" height=\"" << number(period) << "\" fill=\"" << fills[taken[k]] << "\"/>";
      out << "</pattern>\n";
    }
    out << "</defs>\n";
  }
  // Needs at least one family. For several it returns a reference that resolves just because the
  // loop above defined a pattern for that combination, so a new kind of item painted here must be
  // included there too.
  auto paint = [&](const std::vector<size_t>& taken) {
    return taken.size() == 1 ? fills[taken[0]] : "url(#" + stripes_id(taken) + ")";
  };
  // Scale and origin go through the stream directly: the single decimal of number() would be too
  // coarse for mapping picture positions back to millimetres.
  out << "<g id=\"part\" data-scale=\"" << frame.scale << "\" data-origin=\"" << frame.ox << " " << frame.oy << "\">\n"
      << "<g id=\"faces\" stroke=\"" << kOutline << "\" stroke-width=\"0.6\" stroke-linejoin=\"round\">\n";
  // SVG paints later elements over earlier ones, so the order of the scene's items decides which
  // face hides which and must be kept.
  for (const auto& item : scene.items) {
    // An item without a token gets no id attribute rather than an empty one.
    const std::string id = item.token.empty() ? "" : " id=\"" + escaped(item.token) + "\"";
    switch (item.kind) {
      case SceneItem::Kind::Region: {
        const std::string fill =
            item.families.empty() ? neutral_fill(item.height, scene.z0, scene.z1) : paint(item.families);
        // With the even-odd rule an inner ring cuts a hole whichever way it runs, so what was
        // drawn below shows through.
        out << "<path" << id << " fill=\"" << fill << "\" fill-rule=\"evenodd\" d=\""
            << path_data(item.rings, frame, true) << "\"/>\n";
        break;
      }
      case SceneItem::Kind::Wall: {
        // The same open path is drawn twice: 8 pixels wide for the border, then 5.6 on top, which
        // leaves 1.2 pixels of border on either side.
        const std::string d = path_data(item.rings, frame, false);
        // A light colour on a light face needs a dark border to be seen; the stripes of several families run
        // across the line as across a face.
        out << "<g class=\"wall\" data-token=\"" << escaped(item.token) << "\" fill=\"none\" stroke-linejoin=\"round\">"
            << "<path stroke=\"" << kWallBorder << "\" stroke-width=\"8\" d=\"" << d << "\"/><path stroke=\""
            << paint(item.families) << "\" stroke-width=\"5.6\" d=\"" << d << "\"/>";
        out << "</g>\n";
        break;
      }
      case SceneItem::Kind::Opening:
        out << "<path class=\"opening\" fill=\"" << fills[item.families[0]] << "\" fill-rule=\"evenodd\" stroke=\""
            << kWallBorder << "\" stroke-width=\"2\" d=\"" << path_data(item.rings, frame, true) << "\"/>\n";
        break;
    }
  }
  out << "</g>\n";

  if (!toolpaths.empty()) {
    out << "<g id=\"toolpaths\" fill=\"none\" stroke-width=\"1.1\" stroke-linejoin=\"round\">\n";
    for (size_t o = 0; o < toolpaths.size(); ++o) {
      // The dash changes once all colours are used: operations 1 to 12 are solid, and the 13th has
      // the first colour again with "9 4".
      const char* dash = PATH_DASHES[(o / std::size(PATH_COLOURS)) % std::size(PATH_DASHES)];
      out << "<g class=\"toolpath\" data-operation=\"" << o + 1 << "\" stroke=\""
          << PATH_COLOURS[o % std::size(PATH_COLOURS)] << "\""
          << (*dash ? std::string(" stroke-dasharray=\"") + dash + "\"" : "") << "><title>"
          << escaped(toolpaths[o].operation) << "</title>\n";
      for (const auto& cut : toolpaths[o].cuts) {
        // Points closer than a fraction of a pixel to the last one drawn change nothing a reader sees and only
        // swell the file (a 3D path holds thousands).
        out << "<polyline points=\"";
        // Hold the last point written, not the last one visited, and are first read at the second
        // point.
        double last_x = 0, last_y = 0;
        for (size_t i = 0; i < cut.size(); ++i) {
          const double x = frame.px(cut[i].first), y = frame.py(cut[i].second);
          // The first and last points are always kept, so a cut starts and ends where it should.
          // As distance is measured from the last point written, short steps add up: with steps of
          // 0.15 pixels along a line, the third reaches 0.45 and is drawn.
          if (i && i + 1 < cut.size() && std::hypot(x - last_x, y - last_y) < kPathStep) continue;
          out << (i ? " " : "") << number(x) << "," << number(y);
          last_x = x, last_y = y;
        }
        out << "\"/>\n";
      }
      // A hole cycle: a cross at the hole's centre, of one size whatever the scale.
      for (const auto& [x, y] : toolpaths[o].holes) {
        const double cx = frame.px(x), cy = frame.py(y);
        // Sets its own dash to none, as the group's dash would otherwise break up the short arms
        // of the cross.
        out << "<path stroke-width=\"1.6\" stroke-dasharray=\"none\" d=\"M" << number(cx - 5) << "," << number(cy)
            << " H" << number(cx + 5) << " M" << number(cx) << "," << number(cy - 5) << " V" << number(cy + 5)
            << "\"/>\n";
      }
      out << "</g>\n";
    }
    // The numbers form a second pass after all paths, so no later toolpath runs over an earlier
    // number. Painting the stroke first puts a white halo behind each digit instead of over it.
    out << "</g>\n<g id=\"toolpath-numbers\" font-size=\"12\" font-weight=\"bold\" stroke=\"#ffffff\" "
        << "stroke-width=\"3\" paint-order=\"stroke\">\n";
    for (size_t o = 0; o < toolpaths.size(); ++o) {
      const auto& t = toolpaths[o];
      // Relies on each drawing having a non-empty first cut or, failing that, a hole, as
      // operation_toolpaths ensures; a caller that builds drawings itself must do the same.
      const auto start = !t.cuts.empty() ? t.cuts.front().front() : t.holes.front();
      out << "<text x=\"" << number(frame.px(start.first) + 3) << "\" y=\"" << number(frame.py(start.second) - 3)
          << "\" fill=\"" << PATH_COLOURS[o % std::size(PATH_COLOURS)] << "\">" << o + 1 << "</text>\n";
    }
    out << "</g>\n";
  }

  // The setup's axes at its origin: X and Y as the picture lies, Z towards the reader.
  {
    // The extent was widened to include zero, so this point lies within the drawing even when the
    // part is far from its origin. The arm is in pixels and does not grow with the part.
    const double cx = frame.px(0), cy = frame.py(0), arm = 46;
    // A wide white line goes under both arms first, to set them off from the faces and toolpaths
    // they cross.
    out << "<g id=\"axes\" font-size=\"14\" font-weight=\"bold\" stroke-linecap=\"round\">\n"
        << "<path stroke=\"#ffffff\" stroke-width=\"6\" fill=\"none\" d=\"M" << number(cx) << "," << number(cy) << " H"
        << number(cx + arm) << " M" << number(cx) << "," << number(cy) << " V" << number(cy - arm) << "\"/>\n"
        << "<path id=\"axis-x\" stroke=\"#d62728\" stroke-width=\"2.5\" fill=\"none\" d=\"M" << number(cx) << ","
        << number(cy) << " H" << number(cx + arm) << " M" << number(cx + arm - 8) << "," << number(cy - 5) << " L"
        << number(cx + arm) << "," << number(cy) << " L" << number(cx + arm - 8) << "," << number(cy + 5) << "\"/>\n"
        << "<path id=\"axis-y\" stroke=\"#2ca02c\" stroke-width=\"2.5\" fill=\"none\" d=\"M" << number(cx) << ","
        << number(cy) << " V" << number(cy - arm) << " M" << number(cx - 5) << "," << number(cy - arm + 8) << " L"
        << number(cx) << "," << number(cy - arm) << " L" << number(cx + 5) << "," << number(cy - arm + 8) << "\"/>\n"
        << "<circle cx=\"" << number(cx) << "\" cy=\"" << number(cy)
        << "\" r=\"4.5\" fill=\"#ffffff\" stroke=\"#1f1f1f\" "
        << "stroke-width=\"1.5\"/><circle cx=\"" << number(cx) << "\" cy=\"" << number(cy)
        << "\" r=\"1.5\" fill=\"#1f1f1f\"/>\n"
        << "<g stroke=\"#ffffff\" stroke-width=\"3\" paint-order=\"stroke\"><text x=\"" << number(cx + arm + 4)
        << "\" y=\"" << number(cy + 5) << "\" fill=\"#d62728\">X</text><text x=\"" << number(cx - 5) << "\" y=\""
        << number(cy - arm - 6) << "\" fill=\"#2ca02c\">Y</text></g>\n</g>\n";
  }
  // Closes the "part" group, whose scale and origin apply to what is inside it; the scale bar and
  // legend that follow are placed in plain pixels.
  out << "</g>\n";

  // Scale bar: a round length near a fifth of the drawing, in four bands.
  {
    // For an extent 100 mm wide the limit is 20 mm, which is itself a round length; at 9.62 pixels
    // per mm the bar is 192.4 pixels long.
    const double length = round_length(part_w / 5), bar = length * frame.scale;
    // The bar starts 26 pixels below the drawing and its labels sit another 26 lower, 52 in all,
    // which must stay within the 76 of the footer.
    const double bx = kMargin, by = drawing_bottom + 26;
    out << "<g id=\"scale-bar\" data-length-mm=\"" << length << "\" font-size=\"14\">\n";
    for (int i = 0; i < 4; ++i)
      out << "<rect x=\"" << number(bx + i * bar / 4) << "\" y=\"" << number(by) << "\" width=\"" << number(bar / 4)
          << "\" height=\"8\" fill=\"" << (i % 2 ? "#ffffff" : "#1f1f1f")
          << "\" stroke=\"#1f1f1f\" stroke-width=\"1\"/>\n";
    out << "<text x=\"" << number(bx) << "\" y=\"" << number(by + 26) << "\">0</text><text x=\"" << number(bx + bar)
        << "\" y=\"" << number(by + 26) << "\" text-anchor=\"middle\">" << length_text(length) << "</text>\n</g>\n";
  }

  out << "<g id=\"legend\" font-size=\"" << number(kText) << "\">\n"
      << "<text x=\"" << number(legend_x) << "\" y=\"" << number(families_top + 15)
      << "\" font-weight=\"bold\" font-size=\"16\">Faces by family</text>\n";
  for (size_t f = 0; f < families.size(); ++f) {
    // The heading has row 0, so family f stands in row f + 1, matching the rows reserved when the
    // height was worked out.
    const double ly = families_top + kRow * (f + 1);
    // Chooses the wording by the same test that chose the way of counting: a family with any face
    // is counted in faces, even if it also has edges.
    const bool openings = families[f].faces.empty() && !families[f].edges.empty();
    out << "<rect class=\"family\" x=\"" << number(legend_x) << "\" y=\"" << number(ly + 3)
        << "\" width=\"26\" height=\"15\" fill=\"" << fills[f] << "\" stroke=\"" << kOutline << "\"/><text x=\""
        << number(legend_x + 34) << "\" y=\"" << number(ly + 16) << "\">" << escaped(families[f].name) << " ("
        << counts[f] << (openings ? " opening" : " face") << (counts[f] == 1 ? "" : "s") << ")</text>\n";
  }
  // The swatch has two halves, the lightest grey and the darkest, taken from the function that
  // shades the faces, so a change of its range shows in the legend as well.
  out << "<rect x=\"" << number(legend_x) << "\" y=\"" << number(neutral_row + 3)
      << "\" width=\"13\" height=\"15\" fill=\"" << neutral_fill(1, 0, 1) << "\" stroke=\"" << kOutline
      << "\"/><rect x=\"" << number(legend_x + 13) << "\" y=\"" << number(neutral_row + 3)
      << "\" width=\"13\" height=\"15\" fill=\"" << neutral_fill(0, 0, 1) << "\" stroke=\"" << kOutline
      << "\"/><text x=\"" << number(legend_x + 34) << "\" y=\"" << number(neutral_row + 16)
      << "\">other faces: darker lies deeper</text>\n";
  if (!toolpaths.empty()) {
    out << "<text x=\"" << number(legend_x) << "\" y=\"" << number(toolpaths_top + 15)
        << "\" font-weight=\"bold\" font-size=\"16\">Toolpaths by operation</text>\n";
    for (size_t o = 0; o < toolpaths.size(); ++o) {
      const double ly = toolpaths_top + kRow * (o + 1);
      // Colour and dash must be picked by the same index arithmetic as for the drawn paths, or the
      // legend would point to the wrong operation.
      const char* dash = PATH_DASHES[(o / std::size(PATH_COLOURS)) % std::size(PATH_DASHES)];
      // Shortened before it is escaped, so the cut cannot split an entity such as "&amp;". The
      // tool is added afterwards and stays readable behind a long name.
      std::string label = shortened(toolpaths[o].operation, kLegendChars);
      if (!toolpaths[o].tool.empty()) label += "  " + toolpaths[o].tool;
      out << "<line class=\"operation\" data-operation=\"" << o + 1 << "\" x1=\"" << number(legend_x) << "\" y1=\""
          << number(ly + 11) << "\" x2=\"" << number(legend_x + 26) << "\" y2=\"" << number(ly + 11) << "\" stroke=\""
          << PATH_COLOURS[o % std::size(PATH_COLOURS)] << "\" stroke-width=\"2.5\""
          << (*dash ? std::string(" stroke-dasharray=\"") + dash + "\"" : "") << "/><text x=\"" << number(legend_x + 34)
          << "\" y=\"" << number(ly + 16) << "\"><tspan font-weight=\"bold\">" << o + 1 << "</tspan>  "
          << escaped(label) << "</text>\n";
    }
  }
  out << "</g>\n</svg>\n";
}

}  // namespace driver
