// The set of faces claimed by one family of agents, keyed by entity token. Header-only: each registry module
// holds its own instance, and callers reach that instance through the module, never a copy of the class state.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace kelvane {

class FaceRegistry {
 public:
  FaceRegistry() = default;

  // ---- claiming
  // Adds every non-empty token once; an empty token names no face and is skipped.
  void register_tokens(const std::vector<std::string>& face_tokens) {
    for (const auto& token : face_tokens)
      if (!token.empty()) used_faces_.insert(token);
  }
  // Adds one key as it stands, the empty key too (registries whose callers hand over keys unchecked).
  void claim(const std::string& key) { used_faces_.insert(key); }

  // ---- reading
  // The non-empty, unclaimed tokens in input order; duplicates of an unclaimed token stay.
  std::vector<std::string> filter(const std::vector<std::string>& face_tokens) const {
    std::vector<std::string> kept;
    for (const auto& token : face_tokens)
      if (!token.empty() && !is_used(token)) kept.push_back(token);
    return kept;
  }
  bool is_used(const std::string& token) const { return used_faces_.count(token) != 0; }
  // Number of distinct claimed tokens.
  std::size_t count() const { return used_faces_.size(); }
  // A copy: later claims do not reach it, and changing it does not reach the registry.
  std::set<std::string> get_used_tokens() const { return used_faces_; }

  // ---- lifecycle
  void clear() { used_faces_.clear(); }

 private:
  std::set<std::string> used_faces_;
};

}  // namespace kelvane
