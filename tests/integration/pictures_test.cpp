// The driver's pictures of real parts, rendered as a reader sees them: every family the preview offers shows in
// the scan picture, and the run picture names the families of the operations the run made.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "tests/integration/driver_run.h"
#include "tests/support/rendered_picture.h"
#include "tests/support/testdata.h"

namespace {

std::string text_of(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The operation list the scan prints, as the dialog names the families.
std::vector<std::string> offered_families(const std::string& output) {
  std::smatch m;
  std::vector<std::string> names;
  if (!std::regex_search(output, m, std::regex("Operations: ([^\n]*)"))) return names;
  std::stringstream list(m[1]);
  for (std::string name; std::getline(list, name, ',');) names.push_back(name.substr(name.find_first_not_of(' ')));
  return names;
}

class ScanPicture : public ::testing::TestWithParam<std::string> {};

// Each family the preview offers is in the legend, and each that takes faces shows its colour in the drawing:
// holes drilled, tapped and thread-milled and through pockets as much as pockets.
TEST_P(ScanPicture, ShowsEveryFamilyThePreviewOffers) {
  if (!support::svg_renderer()) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
  support::ScratchFolder folder("scan_picture");
  const auto svg = folder / "scan.svg";
  const auto r = integration::driver("scan --svg " + svg.string() + " " + GetParam());
  ASSERT_EQ(r.status, 0) << r.output;
  const auto families = offered_families(r.output);
  ASSERT_FALSE(families.empty()) << r.output;
  const std::string body = text_of(svg);
  const auto pixels = support::render_svg(svg);

  std::smatch m;
  ASSERT_TRUE(std::regex_search(body, m, std::regex(R"re(<rect class="family" x="([0-9.]+)")re")));
  const int legend_left = static_cast<int>(std::stod(m[1])) - 2;
  for (const auto& family : families) {
    SCOPED_TRACE(family);
    const std::regex entry("<rect class=\"family\"[^>]*fill=\"(#[0-9a-f]{6})\"[^>]*/><text[^>]*>" +
                           std::regex_replace(family, std::regex(R"([.])"), R"(\.)") + R"( \((\d+) )");
    ASSERT_TRUE(std::regex_search(body, m, entry)) << "not in the legend";
    if (std::stoi(m[2]) == 0) continue;  // offered for what has no face of its own (the part's profile)
    const support::Rgb fill = support::rgb(m[1]);
    int shown = 0;
    for (int y = 0; y < pixels.height; ++y)
      for (int x = 0; x < legend_left; ++x)
        if (support::colour_distance(pixels.at(x, y), fill) <= 6) ++shown;
    EXPECT_GT(shown, 40) << "no pixel of " << m[1];
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, ScanPicture,
                         ::testing::Values(kelvane_test::sample_part("sample_plate.step"),
                                           kelvane_test::sample_part("sample_mould.step"), kelvane_test::ctc02()),
                         [](const auto& part) {
                           const std::string name = std::filesystem::path(part.param).stem().string();
                           return std::regex_replace(name, std::regex("[^A-Za-z0-9]"), "_");
                         });

// The plate's program holds no 3D finishing: open-pocket finishing is the pocket family's, not 3D finishing.
TEST(RunPicture, NamesTheFamiliesOfTheOperationsTheRunMade) {
  support::ScratchFolder folder("run_picture");
  const auto svg = folder / "run.svg";
  const auto r = integration::driver("run --svg " + svg.string());
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_NE(r.output.find("Operation \"Open Pocket Floor Finish\""), std::string::npos) << r.output;
  for (const char* strategy : {"(blend)", "(scallop)", "(contour3d)", "(parallel)"})
    ASSERT_EQ(r.output.find(strategy), std::string::npos) << r.output;
  const std::string body = text_of(svg);
  EXPECT_EQ(body.find(">3D Finish ("), std::string::npos);
  EXPECT_NE(body.find(">Pocket ("), std::string::npos);
}

}  // namespace
