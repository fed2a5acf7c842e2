// A JSON document read into the ordered form the host keeps of library files, built member list by member list
// (each object's members are gathered first and stored in one allocation, where the plain parse grows every
// object one member at a time). The result equals ordered_json::parse of the same text: the same values, the
// same member order, a repeated name kept at its first place with its last value.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace sim {

// False, leaving `out` unspecified, when the text is not one JSON document or nests deeper than `depthLimit`
// arrays and objects: the caller then reads it the plain way, for the plain way's error.
bool readJsonDocument(const std::string& text, int depthLimit, nlohmann::ordered_json& out);

}  // namespace sim
