// How far apart two entities' boxes lie: a lower bound of their distance, which lets a search for the narrowest
// gap skip the pairs that cannot narrow it without measuring them.
#pragma once

#include "host/api/brep.h"

namespace kelvane::core {

// Kernel boxes and distances agree to far better than this (cm).
inline constexpr double kBoxSlack = 1e-6;

// A lower bound of the distance between what the boxes hold; 0 when either box is missing.
double box_distance(const host::Ptr<host::BoundingBox3D>& a, const host::Ptr<host::BoundingBox3D>& b);

// An edge's or a loop's box, or none when the host cannot give one: the pair is then measured, as every pair
// was before boxes bounded the search, rather than the scan failing.
template <class Entity>
host::Ptr<host::BoundingBox3D> box_or_none(const Entity& entity) {
  try {
    return entity->boundingBox();
  } catch (const host::HostError&) {
    return nullptr;
  }
}

}  // namespace kelvane::core
