// Curve selections and machine/avoid groups as the simulated host keeps them: plain containers that check the
// kind of geometry they are given and copy deeply, so an edited copy changes nothing until it is applied.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/api/cam.h"
#include "host/sim/cam/cam_catalog.h"

namespace sim {

// Throws HostError for a null or deleted entity, or one that is not of the kind.
void checkEntities(const host::Entities& entities, EntityKind kind, const std::string& what);

// Every simulated curve selection can copy itself.
class SelectionCopy {
 public:
  virtual ~SelectionCopy() = default;
  virtual host::Ptr<host::CurveSelection> clone() const = 0;
  // True when the selection gives the host any geometry to work from.
  virtual bool selectsSomething() const = 0;
};

class SimCurveSelections : public host::CurveSelections {
 public:
  size_t count() const override { return items_.size(); }
  host::Ptr<host::CurveSelection> item(size_t i) const override { return i < items_.size() ? items_[i] : nullptr; }
  void clear() override { items_.clear(); }
  bool removeByIndex(size_t i) override;
  host::Ptr<host::PocketSelection> createNewPocketSelection() override;
  host::Ptr<host::FaceContourSelection> createNewFaceContourSelection() override;
  host::Ptr<host::ChainSelection> createNewChainSelection() override;
  host::Ptr<host::SilhouetteSelection> createNewSilhouetteSelection() override;

  std::shared_ptr<SimCurveSelections> deepCopy() const;
  bool selectsSomething() const;

 private:
  std::vector<host::Ptr<host::CurveSelection>> items_;
};

class SimMachineAvoidGroup : public host::MachineAvoidGroup {
 public:
  SimMachineAvoidGroup(host::MachiningMode mode, host::Entities geometry, bool fixedGeometry, int defaultType)
      : mode_(mode), geometry_(std::move(geometry)), fixed_(fixedGeometry), defaultType_(defaultType) {}
  host::MachiningMode machineMode() const override { return mode_; }
  void setMachineMode(host::MachiningMode m) override { mode_ = m; }
  host::Entities inputGeometry() const override { return geometry_; }
  void setInputGeometry(const host::Entities& faces) override;
  // -1 for a direct selection group, else the DefaultGroupType it stands for.
  int defaultType() const { return defaultType_; }

 private:
  host::MachiningMode mode_;
  host::Entities geometry_;
  bool fixed_;
  int defaultType_;
};

class SimMachineAvoidGroups : public host::MachineAvoidGroups {
 public:
  size_t count() const override { return items_.size(); }
  host::Ptr<host::MachineAvoidGroup> item(size_t i) const override;
  host::Ptr<host::MachineAvoidGroup> defaultGroup(host::DefaultGroupType type) const override;
  host::Ptr<host::MachineAvoidGroup> createNewMachineAvoidDirectSelectionGroup() override;

  void addDefault(host::DefaultGroupType type, host::Entities geometry, bool fixedGeometry);
  std::shared_ptr<SimMachineAvoidGroups> deepCopy() const;

 private:
  std::vector<std::shared_ptr<SimMachineAvoidGroup>> items_;
};

}  // namespace sim
