// A hole's mouth: a rounding (torus) or chamfer (cone) between a hole's wall and the face the hole opens onto is
// part of the hole. A face met at the wall's rim is judged as the opening itself, and when it is such a mouth the
// faces past it are judged too: a rounded mouth meets the wall tangentially, so it never looks up at its rim.
#pragma once

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "common/require.h"
#include "host/api/brep.h"

namespace kelvane {

// A face as a hole's opening test meets it, and the edge it was met across (where its normal is taken).
struct MouthFace {
  host::Ptr<host::BRepFace> face;
  host::Ptr<host::BRepEdge> edge;
};

inline bool is_mouth_surface(const host::Ptr<host::BRepFace>& face) {
  const auto type = require(face->geometry(), "face geometry")->surfaceType();
  return type == host::SurfaceTypes::TorusSurfaceType || type == host::SurfaceTypes::ConeSurfaceType;
}

// `met` (met across `edge` at a rim of the wall whose faces' tokens are `wall_tokens`) first; then, when it is a
// torus or a cone, every face across its other edges, walking on through further tori and cones, each face once.
inline std::vector<MouthFace> faces_at_mouth(const host::Ptr<host::BRepFace>& met,
                                             const host::Ptr<host::BRepEdge>& edge,
                                             const std::vector<std::string>& wall_tokens) {
  // A mouth is a few faces; past that many the walk is in a surface of many tori and cones, no mouth.
  constexpr size_t kMouthFaces = 6;
  std::vector<MouthFace> out{{met, edge}};
  if (!is_mouth_surface(met)) return out;
  std::vector<std::string> seen = wall_tokens;
  seen.push_back(met->entityToken());
  std::deque<MouthFace> mouth{{met, edge}};
  size_t walked = 0;
  while (!mouth.empty() && walked < kMouthFaces) {
    const MouthFace at = mouth.front();
    mouth.pop_front();
    ++walked;
    const std::string through = at.edge ? at.edge->entityToken() : std::string();
    for (const auto& e : at.face->edges()) {
      if (!e || e->entityToken() == through) continue;
      for (const auto& f : e->faces()) {
        if (!f) continue;
        const std::string token = f->entityToken();
        if (std::find(seen.begin(), seen.end(), token) != seen.end()) continue;
        seen.push_back(token);
        out.push_back({f, e});
        if (is_mouth_surface(f)) mouth.push_back({f, e});
      }
    }
  }
  return out;
}

}  // namespace kelvane
