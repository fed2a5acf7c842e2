/*
 * Holds the CAM tree of setups, folders and operations and builds it from inputs. addSetup() works
 * out the boxes and axes of a setup, whose operation list creates an input for a strategy; the
 * caller fills that in, and add() copies it into an operation or a folder with a list of its own.
 * Items refer weakly upwards and are held by their list, so a caller's pointer can outlive the
 * tree, and item accessors check for deletion first. An operation records a print of its incoming
 * stock when generation finishes and compares it later to decide whether its toolpath still holds.
 */
#include "host/sim/cam/cam_product.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "host/sim/cam/cam_tools.h"
#include "host/sim/cam/setup_stock.h"
#include "host/sim/toolpaths/toolpath.h"

namespace sim {

namespace {

// An empty result stands for a tool without a readable type, which checkToolFor() then looks up
// like any other type.
std::string toolType(const host::Ptr<host::Tool>& tool) {
  auto params = tool->parameters();
  auto p = params ? params->itemByName("tool_type") : nullptr;
  if (!p) return {};
  try {
    return parseQuoted(p->expression());
  } catch (const host::HostError&) {
    return {};
  }
}

// Returns false without a tool or a float tool_diameter; SimParameter::evaluate() turns that into
// an unknown value instead of a diameter of zero.
bool diameterOf(const host::Ptr<host::Tool>& tool, double& cm) {
  if (!tool) return false;
  if (auto t = std::dynamic_pointer_cast<SimTool>(tool)) return t->diameter(cm);
  auto p = tool->parameters()->itemByName("tool_diameter");
  auto v = p ? host::cast<host::FloatParameterValue>(p->value()) : nullptr;
  if (!v) return false;
  cm = v->value();
  return true;
}

// Parameters a strategy's operations start with: the catalog's, plus the default surface groups.
std::shared_ptr<SimParameters> strategyParameters(const StrategyDef& s, std::weak_ptr<ParameterOwner> owner,
                                                  const host::Entities& models) {
  auto params = SimParameters::create(s.parameters, std::move(owner));
  // The model group takes the models the setup has when the input is created, and copyFor() later
  // carries it to the operation. The entry must be of the Groups kind, as other kinds have no
  // groups object.
  if (auto g = params->find("checkSurfaceSelectionSets")) {
    if (s.modelGroup) g->groups->addDefault(host::DefaultGroupType::Model_GroupType, models, true);
    if (s.driveGroup) g->groups->addDefault(host::DefaultGroupType::Drive_GroupType, {}, false);
  }
  return params;
}

std::shared_ptr<const ParamDef> setupParam(const std::string& name, ParamKind kind, Dimension dim,
                                           const std::string& expr) {
  auto s = std::make_shared<ParamDef>();
  s->name = name;
  s->title = name;
  s->kind = kind;
  s->dim = dim;
  s->defaultExpression = expr;
  return s;
}

// Numbers the products across the process, so tokens from two products differ even when their
// counters agree.
std::atomic<unsigned> camIds{0};

}  // namespace

// Accepts null, because an operation may exist before its tool is chosen. It runs when a tool is
// set and again at generation.
void checkToolFor(const StrategyDef& s, const host::Ptr<host::Tool>& tool) {
  if (!tool) return;
  if (!s.takesTool()) throw host::HostError("a " + s.name + " takes no tool");
  std::string type = toolType(tool);
  if (std::find(s.toolTypes.begin(), s.toolTypes.end(), type) == s.toolTypes.end())
    throw host::HostError("a tool of type \"" + type + "\" cannot be used by " + s.title);
}

// Callers may still hold an item after it has left its list, so this flag, not the pointer, tells
// that it is deleted.
void ItemState::checkAlive(const char* what) const {
  if (deleted) throw host::HostError(std::string("the ") + what + " \"" + name + "\" was deleted");
}

// ---- SimOperations

bool SimOperations::isValid() const {
  // A setup's own list lives as long as the setup, while a folder's list follows the folder,
  // deletion included. The flag is needed because an expired folder pointer would otherwise look
  // like no folder.
  if (!inFolder_) return !setup_.expired();
  auto f = folder_.lock();
  return f && f->isValid();
}

void SimOperations::checkAlive() const {
  if (!isValid()) throw host::HostError("the operations belong to a folder or setup that no longer exists");
}

std::shared_ptr<SimSetup> SimOperations::setup() const {
  auto s = setup_.lock();
  if (!s) throw host::HostError("the setup no longer exists");
  return s;
}

size_t SimOperations::count() const {
  checkAlive();
  return items_.size();
}

host::Ptr<host::OperationBase> SimOperations::item(size_t i) const {
  checkAlive();
  return i < items_.size() ? items_[i] : nullptr;
}

host::Ptr<host::OperationBase> SimOperations::itemByName(const std::string& name) const {
  checkAlive();
  for (const auto& it : items_)
    if (it->name() == name) return it;
  return nullptr;
}

host::Ptr<host::OperationInput> SimOperations::createInput(const std::string& strategy) {
  checkAlive();
  auto s = setup();
  auto cam = s->cam();
  if (!cam) throw host::HostError("the CAM product no longer exists");
  // Uses the product's current catalog, so a parameter taken out with removeStrategyParameter() is
  // absent from inputs made afterwards.
  const StrategyDef* def = cam->catalog().strategy(strategy);
  if (!def) throw host::HostError("unknown strategy \"" + strategy + "\"");
  return std::make_shared<SimOperationInput>(*def, s);
}

host::Ptr<host::OperationBase> SimOperations::add(const host::Ptr<host::OperationInput>& input) {
  checkAlive();
  auto in = std::dynamic_pointer_cast<SimOperationInput>(input);
  if (!in) throw host::HostError("Operations.add needs an operation input of this host");
  if (in->used) throw host::HostError("this operation input was already added");
  auto s = setup();
  auto cam = s->cam();
  if (in->setupRef().lock() != s) throw host::HostError("the operation input belongs to another setup");
  // Set before refusesAdd(), so an input refused with null is used up as well and a new one must
  // be created.
  in->used = true;
  if (cam->refusesAdd(*in)) return nullptr;

  ItemState st;
  st.strategy = in->def();
  st.setup = s;
  st.parent = weak_from_this();
  if (st.strategy.name == "folder") {
    // The default number counts the items of this list, operations included: a folder added after
    // two operations is named "Folder3".
    st.name = in->displayName().empty() ? "Folder" + std::to_string(items_.size() + 1) : in->displayName();
    st.token = cam->nextToken("folder");
    auto f = std::make_shared<SimFolder>(std::move(st));
    // init() is separate from the constructor because the folder's list needs weak_from_this(),
    // which is empty until a shared pointer owns the folder. The parameters come after
    // construction too, as copyFor() needs a live owner.
    f->init();
    f->state().params = in->simParameters()->copyFor(f);
    items_.push_back(f);
    return f;
  }
  // The default number counts the operations of the whole setup, those in folders too: with two at
  // the top and one in a folder, the next gets 4.
  st.name =
      in->displayName().empty() ? st.strategy.title + std::to_string(s->simOperations().size() + 1) : in->displayName();
  st.token = cam->nextToken("operation");
  auto op = std::make_shared<SimOperation>(std::move(st));
  op->assignTool(in->tool());
  op->state().params = in->simParameters()->copyFor(op);
  items_.push_back(op);
  // Comes last, when the operation has its tool and parameters and stands at its place in the
  // list.
  planToolpathAhead(*op);
  return op;
}

// Matches by identity, not by name, and only takes the item out of the list; deleteMe() marks it
// deleted.
bool SimOperations::remove(const host::OperationBase* item) {
  auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& p) { return p.get() == item; });
  if (it == items_.end()) return false;
  items_.erase(it);
  return true;
}

// Walks depth first, so a folder's operations come out at the folder's place in the order. Each
// entry must be a SimItem, or the reference cast throws.
void SimOperations::collectOperations(std::vector<std::shared_ptr<SimOperation>>& out) const {
  for (const auto& it : items_) dynamic_cast<const SimItem&>(*it).collectOperations(out);
}

void SimOperations::collectFolders(std::vector<host::Ptr<host::Base>>& out) const {
  for (const auto& it : items_) dynamic_cast<const SimItem&>(*it).collectFolders(out);
}

// ---- SimOperationInput

bool InputState::toolDiameter(double& cm) const { return diameterOf(tool, cm); }

host::Entities InputState::setupModels() const {
  auto s = setup.lock();
  return s ? s->setupModels() : host::Entities{};
}

SimOperationInput::SimOperationInput(const StrategyDef& strategy, std::weak_ptr<SimSetup> setup)
    : strategy_(strategy), state_(std::make_shared<InputState>()) {
  state_->setup = std::move(setup);
  params_ = strategyParameters(strategy_, state_, state_->setupModels());
  // The set refers to its owner weakly, so without this a set kept after its input is gone would
  // report itself dead.
  params_->keepOwner(state_);
}

void SimOperationInput::setTool(const host::Ptr<host::Tool>& tool) {
  checkToolFor(strategy_, tool);
  state_->tool = tool;
}

// ---- SimOperation

std::string SimOperation::name() const {
  checkAlive();
  return s_.name;
}

void SimOperation::setName(const std::string& name) {
  checkAlive();
  s_.name = name;
}

std::string SimOperation::strategy() const {
  checkAlive();
  return s_.strategy.name;
}

host::Ptr<host::CAMParameters> SimOperation::parameters() const {
  checkAlive();
  return s_.params;
}

host::Ptr<host::Setup> SimOperation::parentSetup() const {
  checkAlive();
  return s_.setup.lock();
}

std::string SimOperation::entityToken() const {
  checkAlive();
  return s_.token;
}

bool SimOperation::deleteMe() {
  checkAlive();
  // This drops the list's pointer, so the caller's own pointer must keep the object alive for
  // markDeleted().
  if (auto p = s_.parent.lock()) p->remove(this);
  markDeleted();
  return true;
}

host::Ptr<host::Tool> SimOperation::tool() const {
  checkAlive();
  return tool_;
}

// Outdates the toolpath even if the same tool is set again. hasToolpath() is unaffected, since the
// old result still exists and is merely no longer valid.
void SimOperation::setTool(const host::Ptr<host::Tool>& tool) {
  checkAlive();
  checkToolFor(s_.strategy, tool);
  tool_ = tool;
  toolpathValid_ = false;
  ++revision_;
}

bool SimOperation::hasToolpath() const {
  checkAlive();
  return hasToolpath_;
}

bool SimOperation::isToolpathValid() const {
  checkAlive();
  return hasToolpath_ && toolpathValid_ && !stockOutdated();
}

// Compares the print taken at the end of generation with a fresh one. Without a stored print, or
// when the operation does not read stock now, it is not outdated in this way. The test runs on
// each query, so a changed print shows without any notification.
bool SimOperation::stockOutdated() const {
  return hasToolpath_ && stockBasis_ && stock::readsStock(*this) && *stockBasis_ != stock::aheadPrint(*this);
}

bool SimOperation::isGenerating() const {
  checkAlive();
  return generating_;
}

std::string SimOperation::generationMessage() const {
  checkAlive();
  // A message from generation takes precedence; this text is for a toolpath that is valid apart
  // from its stock.
  if (message_.empty() && toolpathValid_ && stockOutdated())
    return "Toolpath is out of date: the operations before it changed. Generate it again.";
  return message_;
}

bool SimOperation::toolDiameter(double& cm) const { return diameterOf(tool_, cm); }

host::Entities SimOperation::setupModels() const {
  auto s = s_.setup.lock();
  return s ? s->setupModels() : host::Entities{};
}

void SimOperation::collectOperations(std::vector<std::shared_ptr<SimOperation>>& out) const {
  out.push_back(std::const_pointer_cast<SimOperation>(shared_from_this()));
}

void SimOperation::finishGeneration(bool valid, std::string message) {
  generating_ = false;
  // Also set after a failed generation; toolpathValid_ and the message tell failure from success.
  hasToolpath_ = true;
  toolpathValid_ = valid;
  message_ = std::move(message);
  // Cleared first so that an operation that no longer reads stock does not keep the print of an
  // earlier run.
  stockBasis_.reset();
  if (stock::readsStock(*this)) stockBasis_ = stock::aheadPrint(*this);
}

// ---- SimFolder

void SimFolder::init() { operations_ = std::make_shared<SimOperations>(s_.setup, weak_from_this(), true); }

std::string SimFolder::name() const {
  checkAlive();
  return s_.name;
}

void SimFolder::setName(const std::string& name) {
  checkAlive();
  s_.name = name;
}

std::string SimFolder::strategy() const {
  checkAlive();
  return s_.strategy.name;
}

host::Ptr<host::CAMParameters> SimFolder::parameters() const {
  checkAlive();
  return s_.params;
}

host::Ptr<host::Setup> SimFolder::parentSetup() const {
  checkAlive();
  return s_.setup.lock();
}

std::string SimFolder::entityToken() const {
  checkAlive();
  return s_.token;
}

bool SimFolder::deleteMe() {
  checkAlive();
  if (auto p = s_.parent.lock()) p->remove(this);
  markDeleted();
  return true;
}

host::Ptr<host::Operations> SimFolder::operations() const {
  checkAlive();
  return operations_;
}

host::Ptr<host::ObjectCollection> SimFolder::allOperations() const {
  checkAlive();
  std::vector<std::shared_ptr<SimOperation>> ops;
  operations_->collectOperations(ops);
  auto c = host::ObjectCollection::create();
  for (const auto& op : ops) c->add(op);
  return c;
}

// Deletes the whole subtree by flag, nested folders included. The lists keep their items, but a
// caller that still holds one gets an exception from its accessors.
void SimFolder::markDeleted() {
  s_.deleted = true;
  for (const auto& it : operations_->items()) dynamic_cast<SimItem&>(*it).markDeleted();
}

void SimFolder::collectOperations(std::vector<std::shared_ptr<SimOperation>>& out) const {
  operations_->collectOperations(out);
}

void SimFolder::collectFolders(std::vector<host::Ptr<host::Base>>& out) const {
  out.push_back(std::const_pointer_cast<SimFolder>(shared_from_this()));
  operations_->collectFolders(out);
}

// ---- SimSetup

SimSetup::SimSetup(std::weak_ptr<SimCAM> cam, std::string name, host::Entities models, host::Matrix3D wcs,
                   host::BoundingBox3D modelBox, host::BoundingBox3D stockBox)
    : cam_(std::move(cam)),
      name_(std::move(name)),
      models_(std::move(models)),
      wcs_(wcs),
      model_(modelBox),
      stock_(stockBox) {}

void SimSetup::init(const SetupOptions& o) {
  operations_ = std::make_shared<SimOperations>(weak_from_this(), std::weak_ptr<SimFolder>(), false);
  // An option of 2.5 becomes "2.5 mm". The stock heights are computed from the box given to the
  // constructor, not from these parameters.
  std::string offset = shortestNumber(o.stockOffsetMm) + " mm";
  params_ = SimParameters::create(
      {setupParam("job_stockMode", ParamKind::Choice, Dimension::None, "'default'"),
       setupParam("job_stockOffsetSides", ParamKind::Number, Dimension::Length, offset),
       setupParam("job_stockOffsetTop", ParamKind::Number, Dimension::Length, offset),
       setupParam("job_stockOffsetBottom", ParamKind::Number, Dimension::Length, offset),
       setupParam("wcs_orientation_flipZ", ParamKind::Bool, Dimension::None, o.flipped ? "true" : "false")},
      weak_from_this());
}

bool SimSetup::activate() {
  // Clears the flag on all setups of the product before this one sets its own, so activating one
  // replaces the one active before.
  if (auto c = cam())
    for (const auto& s : std::static_pointer_cast<SimSetups>(c->setups())->items) s->setActive(false);
  active_ = true;
  return true;
}

host::Ptr<host::ObjectCollection> SimSetup::models() const {
  auto c = host::ObjectCollection::create();
  for (const auto& m : models_) c->add(m);
  return c;
}

host::Ptr<host::ObjectCollection> SimSetup::folders() const {
  std::vector<host::Ptr<host::Base>> fs;
  operations_->collectFolders(fs);
  auto c = host::ObjectCollection::create();
  for (const auto& f : fs) c->add(f);
  return c;
}

std::vector<std::shared_ptr<SimOperation>> SimSetup::simOperations() const {
  std::vector<std::shared_ptr<SimOperation>> ops;
  operations_->collectOperations(ops);
  return ops;
}

host::Ptr<host::ObjectCollection> SimSetup::allOperations() const {
  auto c = host::ObjectCollection::create();
  for (const auto& op : simOperations()) c->add(op);
  return c;
}

namespace {
// The extreme setup-space Z of a model-space box: every one of its eight corners counts.
double boxZ(const host::BoundingBox3D& box, const host::Matrix3D& wcs, bool top) {
  // wcs maps setup space to model space, so its inverse brings the corners into setup space.
  host::Matrix3D toSetup = wcs;
  toSetup.invert();
  host::Point3D mn = box.minPoint(), mx = box.maxPoint();
  double best = top ? -HUGE_VAL : HUGE_VAL;
  for (int i = 0; i < 8; ++i) {
    // The bits of i pick min or max per axis: i = 5 is max x, min y, max z. When the setup is
    // tilted, any corner may be the extreme one. When it is flipped about an origin at z 0, a
    // corner at model z 2 lands at -2, so the model's lower face gives the top.
    host::Point3D p{i & 1 ? mx.x : mn.x, i & 2 ? mx.y : mn.y, i & 4 ? mx.z : mn.z};
    p.transformBy(toSetup);
    best = top ? std::max(best, p.z) : std::min(best, p.z);
  }
  return best;
}
}  // namespace

double SimSetup::stockTopZ() const { return boxZ(stock_, wcs_, true); }
double SimSetup::stockBottomZ() const { return boxZ(stock_, wcs_, false); }
double SimSetup::modelTopZ() const { return boxZ(model_, wcs_, true); }
double SimSetup::modelBottomZ() const { return boxZ(model_, wcs_, false); }
double SimSetup::setupZ(const host::BoundingBox3D& box, bool top) const { return boxZ(box, wcs_, top); }

host::Ptr<host::Setup> SimSetups::itemByName(const std::string& name) const {
  for (const auto& s : items)
    if (s->name() == name) return s;
  return nullptr;
}

// ---- SimCAM

SimCAM::SimCAM() : catalog_(Catalog::standard()), id_(++camIds) {}

// One counter serves all kinds, so a number does not repeat within a product. In product 2 with
// the counter at 6, the next operation gets "operation:2:7".
std::string SimCAM::nextToken(const char* kind) {
  return std::string(kind) + ":" + std::to_string(id_) + ":" + std::to_string(++counter_);
}

bool SimCAM::removeStrategyParameter(const std::string& strategy, const std::string& parameter) {
  // Works on a copy, so whoever else holds the old catalog is unaffected. Inputs and operations
  // made earlier keep the parameter sets they have.
  auto own = std::make_shared<Catalog>(*catalog_);
  bool removed = own->removeParameter(strategy, parameter);
  catalog_ = own;
  return removed;
}

host::Ptr<host::ObjectCollection> SimCAM::allOperations() const {
  auto c = host::ObjectCollection::create();
  for (const auto& s : setups_->items)
    for (const auto& op : s->simOperations()) c->add(op);
  return c;
}

// Lists tools in order of first use and compares them by their JSON, not by pointer. Tools that
// are not a SimTool are left out.
host::Ptr<host::ToolLibrary> SimCAM::documentToolLibrary() const {
  std::vector<std::shared_ptr<SimTool>> tools;
  for (const auto& s : setups_->items)
    for (const auto& op : s->simOperations())
      if (auto t = std::dynamic_pointer_cast<SimTool>(op->toolRef()))
        // The same library entry chosen twice is one document tool.
        if (std::none_of(tools.begin(), tools.end(), [&](const auto& u) { return u->toJson() == t->toJson(); }))
          tools.push_back(t);
  return std::make_shared<SimToolLibrary>(std::move(tools));
}

// ---- setting up

std::shared_ptr<SimCAM> camOf(const std::shared_ptr<SimDocument>& doc) {
  if (!doc) throw host::HostError("no document");
  installCamManager();
  if (auto p = doc->products()->itemByProductType("CAMProductType"))
    if (auto cam = std::dynamic_pointer_cast<SimCAM>(p)) return cam;
  auto cam = std::make_shared<SimCAM>();
  doc->addProduct(cam);
  return cam;
}

namespace {
// False for a model that is neither a body nor an occurrence, or that has no box. addSetup() then
// ignores it for the box but keeps it among the setup's models.
bool modelBox(const host::Ptr<host::Base>& m, host::BoundingBox3D& box) {
  host::Ptr<host::BoundingBox3D> b;
  if (auto body = host::cast<host::BRepBody>(m))
    b = body->boundingBox();
  else if (auto occ = host::cast<host::Occurrence>(m))
    b = occ->boundingBox();
  if (!b) return false;
  box = *b;
  return true;
}
}  // namespace

host::Ptr<host::Setup> addSetup(const std::shared_ptr<SimCAM>& cam, const host::Entities& models,
                                const SetupOptions& o) {
  if (!cam) throw host::HostError("no CAM product");
  for (const auto& m : models)
    if (!m) throw host::HostError("a setup model is null");
  host::BoundingBox3D box;
  bool any = false;
  if (o.modelBox) {
    box = *o.modelBox;
    any = true;
  }
  for (const auto& m : models) {
    if (o.modelBox) break;
    host::BoundingBox3D b;
    if (!modelBox(m, b)) continue;
    // The first box is assigned, because combining it with the default-constructed one would mix
    // that box into the result.
    if (!any)
      box = b;
    else
      box.combine(b);
    any = true;
  }
  // Converts mm to cm: an offset of 2 mm moves each of the six stock faces outwards by 0.2.
  double off = o.stockOffsetMm / 10.0;
  host::Point3D mn = box.minPoint(), mx = box.maxPoint();
  host::BoundingBox3D stock({mn.x - off, mn.y - off, mn.z - off}, {mx.x + off, mx.y + off, mx.z + off});

  host::Matrix3D wcs;
  if (o.workCoordinateSystem) {
    wcs = *o.workCoordinateSystem;
  } else {
    // Without a given system the origin sits at the centre of the stock face that points up: the
    // top one, or the bottom one when flipped. Flipping reverses Y along with Z, which keeps the
    // axes right-handed.
    host::Point3D s0 = stock.minPoint(), s1 = stock.maxPoint();
    double cx = (s0.x + s1.x) / 2, cy = (s0.y + s1.y) / 2;
    if (o.flipped)
      wcs.setWithCoordinateSystem({cx, cy, s0.z}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1});
    else
      wcs.setWithCoordinateSystem({cx, cy, s1.z}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  }
  auto setups = std::static_pointer_cast<SimSetups>(cam->setups());
  std::string name = o.name.empty() ? "Setup" + std::to_string(setups->items.size() + 1) : o.name;
  auto setup = std::make_shared<SimSetup>(cam, name, models, wcs, box, stock);
  // Must follow make_shared, because init() gives the list and the parameters weak pointers to the
  // setup.
  setup->init(o);
  cam->addSetup(setup);
  if (o.activate) setup->activate();
  prepareSetupAhead(*setup);
  return setup;
}

// Creates the document's CAM product on first use, so callers need not set one up beforehand.
host::Ptr<host::Setup> addSetup(const std::shared_ptr<SimDocument>& doc, const host::Entities& models,
                                const SetupOptions& options) {
  return addSetup(camOf(doc), models, options);
}

}  // namespace sim
