/*
 * Splits a list of faces into groups joined edge to edge, with entity tokens as face identity.
 * Faces outside the list never bridge two groups. One grouping builds a token graph, floods it
 * depth first and puts the largest total area first; the other walks the edges directly, breadth
 * first, and leaves groups in the order of their first faces. A null face in the list throws from
 * both.
 */
#include <algorithm>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "surface3d/freeform_mill/mill_module.h"

namespace kelvane::freeform {

namespace {

// Faces that share several edges still list each other once, in the order they were found.
void link(std::vector<std::string>& list, const std::string& token) {
  if (std::find(list.begin(), list.end(), token) == list.end()) list.push_back(token);
}

}  // namespace

// An edge that cannot be read is not caught here: the error leaves the function and no groups are
// returned.
std::vector<Faces> FreeformMillModule::_group_connected_surfaces(const Faces& surfaces) {
  if (surfaces.empty()) return {};
  std::vector<std::string> order;
  std::unordered_map<std::string, FacePtr> token_to_face;
  for (const auto& face : surfaces) {
    if (!face) throw host::HostError("no face");
    const std::string token = face->entityToken();
    // A repeated token keeps its first place in the order but takes the later face pointer, so its
    // area counts once.
    auto [it, inserted] = token_to_face.try_emplace(token, face);
    if (inserted)
      order.push_back(token);
    else
      it->second = face;
  }
  std::map<std::string, std::vector<std::string>> adjacency;
  for (const auto& token : order) adjacency[token];
  for (const auto& face : surfaces) {
    const std::string t = face->entityToken();
    for (const auto& edge : face->edges()) {
      if (!edge) continue;
      for (const auto& other : edge->faces()) {
        if (!other) continue;
        const std::string n = other->entityToken();
        if (n == t || !token_to_face.count(n)) continue;
        // Linked both ways, so an edge seen from one face is enough for the flood to cross from
        // either side.
        link(adjacency[t], n);
        link(adjacency[n], t);
      }
    }
  }
  std::set<std::string> visited;
  std::vector<std::pair<double, Faces>> groups;
  for (const auto& token : order) {
    if (visited.count(token)) continue;
    Faces group;
    double area = 0;
    for (const auto& member : _flood_fill(token, adjacency, visited)) {
      group.push_back(token_to_face.at(member));
      area += group.back()->area();
    }
    groups.emplace_back(area, std::move(group));
  }
  // Stable, so equal areas keep input order: 4, 9, 4 becomes 9 and then the two 4s as they came.
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<Faces> result;
  result.reserve(groups.size());
  for (auto& [area, group] : groups) result.push_back(std::move(group));
  return result;
}

// The caller's visited set carries over between calls, which keeps a face out of a second group.
std::vector<std::string> FreeformMillModule::_flood_fill(
    const std::string& start_token, const std::map<std::string, std::vector<std::string>>& adjacency,
    std::set<std::string>& visited) {
  std::vector<std::string> result;
  std::vector<std::string> stack{start_token};
  while (!stack.empty()) {
    std::string token = std::move(stack.back());
    stack.pop_back();
    // A token can be stacked twice before it is visited: in a triangle A, B, C started at A, both
    // A and C push B, and the second B is dropped here.
    if (visited.count(token)) continue;
    visited.insert(token);
    result.push_back(token);
    auto it = adjacency.find(token);
    if (it == adjacency.end()) continue;
    for (const auto& next : it->second)
      if (!visited.count(next)) stack.push_back(next);
  }
  return result;
}

// Unlike the area-sorted grouping, a face whose edges cannot be read stays in its group and only
// stops the walk from going further through it.
std::vector<Faces> FreeformMillModule::_group_parallel_surfaces(const Faces& surfaces) {
  if (surfaces.empty()) return {};
  std::unordered_set<std::string> candidates;
  for (const auto& face : surfaces) {
    if (!face) throw host::HostError("no face");
    candidates.insert(face->entityToken());
  }
  std::unordered_set<std::string> processed;
  std::vector<Faces> groups;
  for (const auto& first : surfaces) {
    if (processed.count(first->entityToken())) continue;
    Faces group;
    std::unordered_set<std::string> visited;
    std::deque<FacePtr> queue{first};
    while (!queue.empty()) {
      FacePtr face = queue.front();
      queue.pop_front();
      const std::string token = face->entityToken();
      if (visited.count(token)) continue;
      visited.insert(token);
      if (!candidates.count(token)) continue;
      group.push_back(face);
      processed.insert(token);
      try {
        for (const auto& edge : face->edges()) {
          if (!edge) continue;
          for (const auto& other : edge->faces())
            if (other && candidates.count(other->entityToken()) && !visited.count(other->entityToken()))
              queue.push_back(other);
        }
      } catch (...) {
        // The group keeps what it has reached.
      }
    }
    if (!group.empty()) groups.push_back(std::move(group));
  }
  return groups;
}

}  // namespace kelvane::freeform
