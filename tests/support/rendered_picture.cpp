/*
 * Turns an SVG into pixels a test can query, by running an external renderer and decoding the PNG
 * it writes. render_svg looks the program up through svg_renderer, and the Pixels it returns keep
 * their alpha until at blends a pixel over white. ScratchFolder gives a test a place for such
 * files and removes it afterwards.
 */
#include "tests/support/rendered_picture.h"

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace support {

namespace fs = std::filesystem;

Rgb rgb(const std::string& hex) {
  unsigned r = 0, g = 0, b = 0;
  // The length check is needed besides the scan: "#ff800" would still yield three numbers, and
  // "#ff80001" would pass with its last digit ignored.
  if (hex.size() != 7 || std::sscanf(hex.c_str(), "#%02x%02x%02x", &r, &g, &b) != 3)
    throw std::invalid_argument("not a colour: " + hex);
  return {static_cast<int>(r), static_cast<int>(g), static_cast<int>(b)};
}

int colour_distance(const Rgb& a, const Rgb& b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

Rgb Pixels::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {255, 255, 255};
  const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
  // Over white, as a viewer shows a picture with a transparent background.
  auto over_white = [&](int c) { return (c * rgba[i + 3] + 255 * (255 - rgba[i + 3]) + 127) / 255; };
  return {over_white(rgba[i]), over_white(rgba[i + 1]), over_white(rgba[i + 2])};
}

std::optional<fs::path> svg_renderer() {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (folder.empty()) continue;
    const fs::path candidate = fs::path(folder) / "rsvg-convert";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

Pixels render_svg(const fs::path& svg, int width) {
  const auto renderer = svg_renderer();
  if (!renderer) throw std::runtime_error("rsvg-convert is not installed");
  const fs::path png = fs::path(svg).replace_extension(".png");
  const std::string command = "'" + renderer->string() + "' -w " + std::to_string(width) + " -o '" + png.string() +
                              "' '" + svg.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not an exit code, so a normal exit has to be established
  // before the code is read.
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("rsvg-convert failed on " + svg.string());

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, png.c_str())) throw std::runtime_error("cannot read " + png.string());
  // The format must be set before PNG_IMAGE_SIZE, which computes the buffer from it: four bytes a
  // pixel, as at expects.
  image.format = PNG_FORMAT_RGBA;
  Pixels pixels;
  pixels.width = static_cast<int>(image.width);
  pixels.height = static_cast<int>(image.height);
  pixels.rgba.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows, which the index in at relies on.
  if (!png_image_finish_read(&image, nullptr, pixels.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    throw std::runtime_error("cannot decode " + png.string());
  }
  return pixels;
}

ScratchFolder::ScratchFolder(const std::string& name) {
  static std::atomic<int> serial{0};
  const char* tmp = std::getenv("TEST_TMPDIR");
  const fs::path base = tmp && *tmp ? fs::path(tmp) : fs::temp_directory_path();
  // The process id separates tests running in parallel, the serial separates folders within one
  // process. Anything left by an earlier process with the same id is cleared next.
  path_ = base / ("kelvane_" + name + "_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
  fs::remove_all(path_);
  fs::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  // The overload taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace support
