// The picture of a setup as a reader sees it: drawn by the driver, rendered by a real SVG renderer, read back
// as pixels where a face should show and where it must not.
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "app/svg_picture.h"
#include "tests/support/part_builder.h"
#include "tests/support/rendered_picture.h"

namespace {

using driver::FaceFamilies;
using driver::PictureFamily;
using driver::ToolpathDrawing;
using support::Rgb;

constexpr Rgb kWhite{255, 255, 255};
// Antialiasing and rounding move a colour by a few steps; a different colour is far off.
constexpr int kSame = 6;

// A drawn and rendered picture, with the mapping from setup millimetres to its pixels that it declares.
struct Drawn {
  support::Pixels pixels;
  std::string svg;
  double scale = 0, ox = 0, oy = 0;
  host::Matrix3D to_setup = host::Matrix3D::create();

  double px(double x) const { return ox + scale * x; }
  double py(double y) const { return oy - scale * y; }
  // The pixel over a point given in the part's model millimetres (its height does not matter from above).
  Rgb at_model(double x, double y) const {
    host::Point3D p = host::Point3D::create(x / 10, y / 10, 0);
    p.transformBy(to_setup);
    return pixels.at(px(p.x * 10), py(p.y * 10));
  }
  // The fill the legend shows for a family.
  Rgb fill_of(const std::string& family) const {
    std::smatch m;
    const std::regex swatch("fill=\"(#[0-9a-f]{6})\"[^>]*/><text[^>]*>" + family + " \\(");
    if (!std::regex_search(svg, m, swatch)) throw std::runtime_error("no legend entry for " + family);
    return support::rgb(m[1]);
  }
};

Drawn draw(const support::ScratchFolder& folder, const host::Ptr<host::Setup>& setup, const FaceFamilies& families,
           const std::vector<ToolpathDrawing>& toolpaths = {}, int width = 1400) {
  const auto file = folder / "picture.svg";
  driver::write_svg(file.string(), setup, families, toolpaths);
  Drawn d;
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  d.svg = text.str();
  std::smatch m;
  if (!std::regex_search(d.svg, m, std::regex(R"re(data-scale="([^"]+)" data-origin="([^ ]+) ([^"]+)")re")))
    throw std::runtime_error("the picture declares no mapping");
  d.scale = std::stod(m[1]), d.ox = std::stod(m[2]), d.oy = std::stod(m[3]);
  host::Point3D origin;
  host::Vector3D x, y, z;
  setup->workCoordinateSystem().getAsCoordinateSystem(origin, x, y, z);
  d.to_setup.setWithCoordinateSystem(origin, x, y, z);
  d.to_setup.invert();
  d.pixels = support::render_svg(file, width);
  return d;
}

std::string token_at(const support::Part& part, double x, double y, double z) {
  const auto face = part.faceAt(x, y, z);
  if (!face) throw std::runtime_error("no face at the point");
  return face->entityToken();
}

class SetupPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!support::svg_renderer()) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
  }
  support::ScratchFolder folder{"setup_picture"};
};

// A face is drawn with its holes open: what lies inside an inner loop shows, not the face around it.
TEST_F(SetupPicture, AFaceLeavesItsHolesOpen) {
  const auto part = support::PartBuilder()
                        .box(100, 80, 30)
                        .pocket({.x = 50, .y = 40, .width = 60, .length = 50, .depth = 10})
                        .block(35, 40, 14, 14, 20, 26)             // an island on the floor
                        .hole({.x = 68, .y = 40, .diameter = 12})  // through the floor
                        .build();
  const std::string floor = token_at(part, 50, 25, 20);
  const auto d = draw(folder, part.setup(), {PictureFamily{"Pocket", {floor}}});
  const Rgb pocket = d.fill_of("Pocket");
  EXPECT_LE(support::colour_distance(d.at_model(50, 25), pocket), kSame);
  // The island's top and the hole through the floor are not the floor.
  EXPECT_GT(support::colour_distance(d.at_model(35, 40), pocket), 40);
  EXPECT_LE(support::colour_distance(d.at_model(68, 40), kWhite), kSame);
  // Nor is the part's top around the pocket.
  EXPECT_GT(support::colour_distance(d.at_model(10, 10), pocket), 40);
}

// What faces away from +Z is not drawn, and what lies under the top stays hidden by it: a cavity cut from below
// shows neither its ceiling nor its outline.
TEST_F(SetupPicture, TheFarSideStaysHidden) {
  const auto part = support::PartBuilder()
                        .box(100, 80, 30)
                        .cut(BRepPrimAPI_MakeBox(gp_Pnt(3.0, 2.0, -0.1), gp_Pnt(7.0, 6.0, 1.0)).Shape())
                        .build();
  const std::string ceiling = token_at(part, 50, 40, 10);
  const std::string bottom = token_at(part, 10, 10, 0);
  const auto d = draw(folder, part.setup(), {PictureFamily{"Roughing", {ceiling, bottom}}});
  const Rgb top = d.at_model(15, 40);
  EXPECT_GT(support::colour_distance(top, kWhite), 2) << "the top face is filled";
  // Inside the cavity, on its outline, and along the part's own outline where the bottom lies.
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{
           {40, 30}, {65, 50}, {30, 40}, {70, 50}, {50, 20}, {85, 70}, {0.3, 40}, {50, 79.7}})
    EXPECT_LE(support::colour_distance(d.at_model(x, y), top), 2) << "at " << x << ", " << y;
}

// A face two families take shows both colours; a wall a family takes shows as a line of its colour.
TEST_F(SetupPicture, SharedFacesAndWallsShowTheirFamilies) {
  const auto part = support::PartBuilder()
                        .box(100, 80, 30)
                        .pocket({.x = 30, .y = 40, .width = 40, .length = 40, .depth = 10})
                        .hole({.x = 75, .y = 40, .diameter = 16})
                        .build();
  const std::string floor = token_at(part, 30, 40, 20), wall = token_at(part, 83, 40, 15);
  const auto d =
      draw(folder, part.setup(),
           {PictureFamily{"Pocket", {floor}}, PictureFamily{"Finishing", {floor}}, PictureFamily{"Drilling", {wall}}});
  auto share_near = [&](const Rgb& colour, double x0, double y0, double x1, double y1) {
    int near = 0, all = 0;
    for (double x = x0; x <= x1; x += 0.5)
      for (double y = y0; y <= y1; y += 0.5, ++all)
        if (support::colour_distance(d.at_model(x, y), colour) <= kSame) ++near;
    return static_cast<double>(near) / all;
  };
  EXPECT_GT(share_near(d.fill_of("Pocket"), 20, 30, 40, 50), 0.3);
  EXPECT_GT(share_near(d.fill_of("Finishing"), 20, 30, 40, 50), 0.15);
  // The hole's wall: a ring of the drilling colour around the open hole.
  EXPECT_GT(share_near(d.fill_of("Drilling"), 66, 31, 84, 49), 0.05);
  EXPECT_LE(support::colour_distance(d.at_model(75, 40), kWhite), kSame);
}

// Text, legend and scale bar keep their size in the picture whatever the part's size: a 10 mm cube and a 2 m
// plate read alike at 1400 pixels wide, each filling the drawing, and the scale bar measures the part.
TEST_F(SetupPicture, TextAndScaleFitThePictureWhateverThePartsSize) {
  for (const double size : {10.0, 100.0, 2000.0}) {
    SCOPED_TRACE(size);
    const auto part = support::PartBuilder().box(size, size * 0.6, size * 0.2).build();
    const std::string top = token_at(part, size / 2, size * 0.3, size * 0.2);
    const auto d = draw(folder, part.setup(), {PictureFamily{"Pocket", {top}}});
    ASSERT_EQ(d.pixels.width, 1400);
    const Rgb pocket = d.fill_of("Pocket");

    // The part's drawn width, along the row through its middle.
    const int row = static_cast<int>(d.py(0));
    int left = -1, right = -1;
    for (int x = 0; x < d.pixels.width; ++x)
      if (support::colour_distance(d.pixels.at(x, row), pocket) <= kSame) right = x, left = left < 0 ? x : left;
    ASSERT_GT(left, 0);
    EXPECT_GT(right - left, 800) << "the part fills the drawing";

    // The legend's swatch, right of the part: between 12 and 20 pixels high.
    int top_y = -1, bottom_y = -1;
    for (int y = 0; y < d.pixels.height; ++y)
      for (int x = right + 5; x < d.pixels.width; ++x)
        if (support::colour_distance(d.pixels.at(x, y), pocket) <= kSame) {
          bottom_y = y, top_y = top_y < 0 ? y : top_y;
          break;
        }
    EXPECT_GE(bottom_y - top_y + 1, 12);
    EXPECT_LE(bottom_y - top_y + 1, 20);

    // The scale bar's drawn length stands to the part's as its label to the part's size.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(d.svg, m, std::regex(R"re(>([0-9.e+]+) mm</text>)re")));
    const double label_mm = std::stod(m[1]);
    std::regex bar_rect(R"re(<rect x="([0-9.]+)" y="([0-9.]+)" width="([0-9.]+)" height="8" fill="#1f1f1f")re");
    ASSERT_TRUE(std::regex_search(d.svg, m, bar_rect));
    const int bar_row = static_cast<int>(std::stod(m[2]) + 4);
    int bar_left = -1, bar_right = -1;
    for (int x = 0; x < right; ++x)
      if (support::colour_distance(d.pixels.at(x, bar_row), kWhite) > 60)
        bar_right = x, bar_left = bar_left < 0 ? x : bar_left;
    ASSERT_GT(bar_right, bar_left);
    EXPECT_NEAR((bar_right - bar_left + 1.0) / (right - left + 1.0), label_mm / size, 0.02);
  }
}

// The setup's axes stand at its origin, X to the right and Y up as the picture lies; a setup turned over shows
// the part's other side, mirrored.
TEST_F(SetupPicture, TheAxesMarkTheSetupOriginAndDirections) {
  const auto part =
      support::PartBuilder().box(100, 80, 30).pocket({.x = 80, .y = 60, .width = 16, .length = 16, .depth = 5}).build();
  const std::string floor = token_at(part, 80, 60, 25);
  for (const bool flipped : {false, true}) {
    SCOPED_TRACE(flipped);
    sim::SetupOptions options;
    options.flipped = flipped;
    const auto d = draw(folder, part.setup(options), {PictureFamily{"Pocket", {floor}}});
    // The origin lies at the stock top's centre: the middle of the part.
    const double cx = d.px(0), cy = d.py(0);
    EXPECT_LE(support::colour_distance(d.pixels.at(cx, cy), Rgb{31, 31, 31}), 40);
    EXPECT_LE(support::colour_distance(d.pixels.at(cx + 25, cy), support::rgb("#d62728")), 30);
    EXPECT_LE(support::colour_distance(d.pixels.at(cx, cy - 25), support::rgb("#2ca02c")), 30);
    // Drawn from the top, the pocket lies right of the origin and above it; from below it is on the far side.
    const Rgb pocket = d.fill_of("Pocket");
    const Rgb seen = d.pixels.at(cx + 30 * d.scale, cy - 20 * d.scale);
    if (!flipped)
      EXPECT_LE(support::colour_distance(seen, pocket), kSame);
    else
      EXPECT_GT(support::colour_distance(d.pixels.at(cx + 30 * d.scale, cy + 20 * d.scale), pocket), 40);
  }
}

// Every operation has a style of its own, named in the legend; its path is drawn in the legend's colour.
TEST_F(SetupPicture, ToolpathsHaveALegendByOperation) {
  const auto part = support::PartBuilder().box(100, 80, 30).build();
  std::vector<ToolpathDrawing> paths;
  for (int i = 0; i < 15; ++i)
    paths.push_back(
        {"Operation " + std::to_string(i + 1), "⌀6", {{{-45.0, -35.0 + 5 * i}, {45.0, -35.0 + 5 * i}}}, {}});
  paths.push_back({"Drilling", "⌀5", {}, {{20, 22.5}, {30, 22.5}}});
  // Twice as wide, so that a thin line covers whole pixels.
  const auto d = draw(folder, part.setup(), {}, paths, 2800);

  const std::regex entry(
      R"re(<line class="operation" data-operation="(\d+)"[^>]*stroke="(#[0-9a-f]{6})"(?: stroke-width="[^"]+")?(?: stroke-dasharray="([^"]+)")?/><text[^>]*><tspan[^>]*>\d+</tspan>  ([^<]+)</text>)re");
  std::set<std::pair<std::string, std::string>> styles;
  std::vector<std::string> colours;
  for (std::sregex_iterator it(d.svg.begin(), d.svg.end(), entry), end; it != end; ++it) {
    const auto& m = *it;
    styles.emplace(m[2], m[3]);
    colours.push_back(m[2]);
    const size_t k = std::stoul(m[1]) - 1;
    EXPECT_EQ(std::string(m[4]), paths[k].operation + "  " + paths[k].tool);
  }
  ASSERT_EQ(colours.size(), paths.size());
  EXPECT_EQ(styles.size(), paths.size()) << "two operations share a style";
  // Each line operation's path shows its legend colour somewhere along its length.
  auto shows = [&](const Rgb& want, double x0, double x1, double y) {
    for (double x = x0; x <= x1; x += 0.1)
      for (int dy = -2; dy <= 2; ++dy)
        if (support::colour_distance(d.pixels.at(2 * d.px(x), 2 * d.py(y) + dy), want) <= 24) return true;
    return false;
  };
  for (size_t k = 0; k + 1 < paths.size(); ++k)
    EXPECT_TRUE(shows(support::rgb(colours[k]), -40, 40, -35.0 + 5 * k)) << paths[k].operation;
  EXPECT_TRUE(shows(support::rgb(colours.back()), 19.5, 20.5, 22.5));
}

// An operation is counted in the family the main dialog names it by, whatever strategy it runs.
TEST(OperationFamily, EveryOperationTheAgentsMakeIsNamedByItsFamily) {
  const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
      {{"Open Pocket Floor Finish", "pocket2d"}, "Pocket"},
      {{"Open Pocket Wall Finish", "contour2d"}, "Pocket"},
      {{"Open Pocket Rough", "adaptive2d"}, "Roughing"},
      {{"Closed Pocket Wall Finish", "contour2d"}, "Pocket"},
      {{"Over Island Floor Finish", "pocket2d"}, "Finishing"},
      {{"Through Pocket Finish", "pocket_clearing"}, "Through Pocket"},
      {{"Pre-Drill for ⌀24.0mm (Tool ⌀12.0)", "drill"}, "Pre-Drill"},
      {{"Drill For M8x1.25 (⌀6.80)", "drill"}, "Drilling"},
      {{"Thread Mill M27x3.0", "thread"}, "Thread Milling"},
      {{"Chamfer 5-15mm (ø11.0max)", "drill"}, "Chamfer Hole"},
      {{"Rough 3D", "adaptive"}, "3D Rough"},
      {{"Blend - Blend Edge 1", "blend"}, "3D Finish"},
      {{"3D Contour - Contour Group 2", "contour3d"}, "3D Finish"},
      {{"Parallel - Parallel Group 1", "parallel"}, "3D Finish"},
      {{"Engraving", "pocket2d"}, "Other"},
  };
  for (const auto& [op, family] : cases) EXPECT_EQ(driver::operation_family(op.first, op.second), family) << op.first;
}

}  // namespace
