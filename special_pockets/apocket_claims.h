// apocket_claims (package `pocketing`): the results of the last special-pocket survey, for the steps that act
// on them. Process-wide: load it as "pocketing.apocket_claims" so that every caller reaches one instance.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/api/loader.h"

namespace host {
class BRepFace;
}

namespace kelvane {

// One special pocket as the survey records it. Heights in cm, setup coordinates; a height the survey could
// not measure is absent and the reader applies its own fallback.
struct ApocketRecord {
  host::Ptr<host::BRepFace> floor_face;
  std::optional<double> floor_z;
  std::optional<double> pocket_top_z;
  std::optional<double> cr_top_z;  // top of the corner-radius faces
  std::vector<host::Ptr<host::BRepFace>> all_faces;
  std::vector<host::Ptr<host::BRepFace>> walls;
  std::vector<host::Ptr<host::BRepFace>> cr_faces;
  bool is_open = false;
  // Every floor of a record merged from several floors at one height; absent for a single floor.
  std::optional<std::vector<host::Ptr<host::BRepFace>>> floor_faces;
};

// Records are shared: the registry, the lists it hands out and their readers hold the same objects.
using ApocketRecordPtr = std::shared_ptr<ApocketRecord>;

class ApocketClaims : public host::Module {
 public:
  using host::Module::Module;

  // ---- face tokens of special pockets
  // Adds every token as given, the empty token too.
  virtual void register_faces(const std::vector<std::string>& tokens) = 0;
  virtual bool is_registered(const std::string& token) const = 0;
  // A copy of the registered tokens.
  virtual std::set<std::string> get_all_registered() const = 0;

  // ---- survey records
  // Appends the record itself, not a copy.
  virtual void register_apocket_data(ApocketRecordPtr data) = 0;
  // A new list of the stored records, in registration order.
  virtual std::vector<ApocketRecordPtr> get_apocket_data() const = 0;

  // ---- lifecycle
  // Empties tokens and records; lists handed out before keep what they hold.
  virtual void clear_registry() = 0;
  // Number of registered tokens.
  virtual std::size_t count() const = 0;
};

}  // namespace kelvane
