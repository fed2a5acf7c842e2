// SVG pictures rendered as a reader sees them: by a real renderer (rsvg-convert of librsvg, which scripts/setup
// installs) to a PNG, read back as pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace support {

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
// "#rrggbb"; throws std::invalid_argument on anything else.
Rgb rgb(const std::string& hex);
// Largest channel difference: 0 for the same colour.
int colour_distance(const Rgb& a, const Rgb& b);

struct Pixels {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // row by row, composited over white
  Rgb at(int x, int y) const;      // (0, 0) white outside the picture
  Rgb at(double x, double y) const { return at(static_cast<int>(x), static_cast<int>(y)); }
};

// rsvg-convert on the PATH, or nothing when it is not installed.
std::optional<std::filesystem::path> svg_renderer();

// Renders `svg` at `width` pixels wide to a PNG beside it and reads it; throws std::runtime_error when the
// renderer fails or its PNG cannot be read.
Pixels render_svg(const std::filesystem::path& svg, int width = 1400);

// A folder of the test's own under the test temporary folder, removed with everything in it at the end.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& file) const { return path_ / file; }

 private:
  std::filesystem::path path_;
};

}  // namespace support
