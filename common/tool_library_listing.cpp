#include "common/tool_library_listing.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace kelvane {
namespace {

namespace fs = std::filesystem;

bool is_json_name(const std::string& name) {
  static const std::string ext = ".json";
  if (name.size() < ext.size()) return false;
  return std::equal(ext.begin(), ext.end(), name.end() - static_cast<std::ptrdiff_t>(ext.size()),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

std::string local_tool_library_folder() {
  const char* appdata = std::getenv("APPDATA");
  if (appdata == nullptr || *appdata == '\0') return {};
  return (fs::path(appdata) / "Autodesk" / "CAM360" / "libraries" / "Local").string();
}

std::vector<std::string> list_local_tool_libraries(const std::string& root_text) {
  std::vector<std::string> found;
  try {
    const fs::path root(root_text);
    std::error_code ec;
    if (root_text.empty() || !fs::is_directory(root, ec)) return found;
    // One open folder per level; a subfolder is searched as soon as it is met, as a recursive search does.
    std::vector<fs::directory_iterator> open;
    open.emplace_back(root, ec);
    if (ec) return found;
    while (!open.empty()) {
      auto& it = open.back();
      if (it == fs::directory_iterator()) {
        open.pop_back();
        continue;
      }
      const fs::path path = it->path();
      it.increment(ec);
      if (ec) open.back() = fs::directory_iterator();  // the rest of this folder cannot be read
      try {
        const std::string name = path.filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code kind_ec;
        const auto own = fs::symlink_status(path, kind_ec);
        if (kind_ec) continue;
        if (fs::is_directory(own)) {
          fs::directory_iterator sub(path, kind_ec);
          if (!kind_ec) open.push_back(std::move(sub));
          continue;
        }
        if (!is_json_name(name) || !fs::is_regular_file(fs::status(path, kind_ec)) || kind_ec) continue;
        const std::string relative = path.lexically_relative(root).generic_string();
        if (!relative.empty()) found.push_back(relative);
      } catch (...) {
        // This entry's name or kind cannot be worked out; the others still can.
      }
    }
  } catch (...) {
    // What was found before the search failed is still listed.
  }
  return found;
}

}  // namespace kelvane
