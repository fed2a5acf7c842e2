// island_claims: the faces claimed by island machining, and the filter through which pocket agents skip
// floors that islands or special pockets have claimed. Process-wide: one registry shared by every run.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "host/api/loader.h"
#include "store/face_registry.h"

namespace kelvane {

class IslandClaims : public host::Module {
 public:
  using host::Module::Module;

  // ---- the island registry
  // The module's registry itself: what the caller does to it is done to the shared claims.
  virtual FaceRegistry& get_global_registry() = 0;
  virtual void clear_global_registry() = 0;
  // Claims the tokens of island floor faces (empty tokens are skipped).
  virtual void register_island_faces(const std::vector<std::string>& face_tokens) = 0;

  // ---- special-pocket claims
  // The face tokens apocket_claims holds now, asked afresh on every call: taken from the loaded module
  // ("pocketing.apocket_claims" before "apocket_claims"), else loaded from `pocketing`; empty when it cannot
  // be reached.
  virtual std::set<std::string> special_pocket_tokens() = 0;

  // ---- filtering pocket candidates
  // The candidates whose floor face neither islands nor special pockets claimed, in input order; a candidate
  // without a face is kept. `Candidate::face` is a nullable handle whose face has `entityToken()`. With no
  // claims at all the candidates come back unchanged. Failures reading a face's token reach the caller.
  template <class Candidate>
  std::vector<Candidate> filter_pocket_faces(const std::vector<Candidate>& pocket_candidates);
};

template <class Candidate>
std::vector<Candidate> IslandClaims::filter_pocket_faces(const std::vector<Candidate>& pocket_candidates) {
  const std::set<std::string> special = special_pocket_tokens();
  const FaceRegistry& islands = get_global_registry();
  if (islands.count() == 0 && special.empty()) return pocket_candidates;
  std::vector<Candidate> kept;
  for (const auto& candidate : pocket_candidates) {
    if (!candidate.face) {
      kept.push_back(candidate);
      continue;
    }
    const std::string token = candidate.face->entityToken();
    if (islands.is_used(token) || special.count(token) != 0) continue;
    kept.push_back(candidate);
  }
  return kept;
}

}  // namespace kelvane
