/*
 * Opens tool libraries by URL, reads a tool's diameter and adds a pocket operation, all through
 * the host API from inside a loadable module. The methods hold no state and look everything up
 * again on every call. A missing library, tool or value comes back as -1 or a short text, so the
 * caller needs no host pointers to judge the outcome.
 */
#include "tests/unit/cam/probe/cam_probe.h"

#include "host/api/cam.h"

namespace {

host::Ptr<host::ToolLibrary> open(const std::string& url) {
  auto manager = host::CAMManager::get();
  if (!manager) return nullptr;
  return manager->libraryManager()->toolLibraries()->toolLibraryAtURL(host::URL::create(url));
}

// A null library passes through as a null tool, so callers can chain this onto open without a
// check between.
host::Ptr<host::Tool> first(const host::Ptr<host::ToolLibrary>& lib, const std::string& type) {
  if (!lib) return nullptr;
  auto q = lib->createQuery();
  q->criteria()->add("tool_type", host::ValueInput::createByString(type));
  auto results = q->execute();
  return results.empty() ? nullptr : results.front()->tool();
}

class Probe : public CamProbe {
 public:
  using CamProbe::CamProbe;

  int libraryCount(const std::string& url) const override {
    auto lib = open(url);
    return lib ? static_cast<int>(lib->count()) : -1;
  }

  double firstDiameter(const std::string& url, const std::string& type) const override {
    auto tool = first(open(url), type);
    if (!tool) return -1;
    auto p = tool->parameters()->itemByName("tool_diameter");
    auto v = p ? host::cast<host::FloatParameterValue>(p->value()) : nullptr;
    return v ? v->value() : -1;
  }

  std::string addPocket(const std::string& url, const std::string& parameter,
                        const std::string& expression) const override {
    try {
      auto doc = host::Application::get()->activeDocument();
      auto cam = host::cast<host::CAM>(doc->products()->itemByProductType("CAMProductType"));
      if (!cam) return "no CAM product";
      host::Ptr<host::Setup> setup;
      for (size_t i = 0; i < cam->setups()->count() && !setup; ++i)
        if (cam->setups()->item(i)->isActive()) setup = cam->setups()->item(i);
      if (!setup) return "no active setup";
      auto in = setup->operations()->createInput("pocket2d");
      in->setTool(first(open(url), "flat end mill"));
      in->setDisplayName("Probe Pocket");
      // Set on the input before add, so a refusal thrown here leaves the setup without a new
      // operation.
      in->parameters()->itemByName(parameter)->setExpression(expression);
      auto op = setup->operations()->add(in);
      return op ? op->name() : "not added";
    } catch (const host::HostError& e) {
      // The prefix lets a caller tell the host's refusal from an operation name.
      return std::string("HostError: ") + e.what();
    }
  }
};

}  // namespace

KELVANE_MODULE(Probe)
