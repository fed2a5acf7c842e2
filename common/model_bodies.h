// The bodies a setup's models stand for, as the 3D modules read them.
#pragma once

#include <string>
#include <vector>

#include "host/api/brep.h"
#include "host/api/core.h"

namespace kelvane {

// The bodies of each occurrence and component among the models, and the models that are bodies themselves, in
// the models' order. No models is a HostError; a model of another kind adds nothing.
inline std::vector<host::Ptr<host::BRepBody>> bodies_of_models(const host::Ptr<host::ObjectCollection>& models) {
  std::vector<host::Ptr<host::BRepBody>> bodies;
  if (!models) throw host::HostError("no models");
  for (const auto& item : models->items()) {
    if (auto occurrence = host::cast<host::Occurrence>(item)) {
      for (const auto& body : occurrence->bRepBodies()) bodies.push_back(body);
    } else if (auto component = host::cast<host::Component>(item)) {
      for (const auto& body : component->bRepBodies()) bodies.push_back(body);
    } else if (item && item->objectType().find("BRepBody") != std::string::npos) {
      if (auto body = host::cast<host::BRepBody>(item)) bodies.push_back(body);
    }
  }
  return bodies;
}

}  // namespace kelvane
