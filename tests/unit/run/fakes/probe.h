// The side door of the fake 3D and special-pocket modules: what they were asked, and knobs for their answers.
// A test reaches it by casting the loaded module to FakeProbe.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class FakeProbe {
 public:
  virtual ~FakeProbe() = default;

  // One line per call, in call order.
  std::vector<std::string> calls;
  // Read by the fakes at each call; see each fake for its keys.
  nlohmann::ordered_json knobs = nlohmann::ordered_json::object();

  bool knob(const char* key, bool fallback) const {
    auto it = knobs.find(key);
    return it != knobs.end() && it->is_boolean() ? it->get<bool>() : fallback;
  }
  std::size_t count(const std::string& prefix) const {
    std::size_t n = 0;
    for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }
};
