// Operations and folders in the browser, toolpath futures that complete while the host processes events, the
// host's validity checks, and deleted objects.
#include <functional>

#include "cam_fixture.h"

namespace camtest {
namespace {

// Follows operations from input to toolpath: an input is filled in, added to a setup or folder,
// and handed to generateToolpath, which returns a future. Work moves on only as host events are
// processed, so tests pump events before they read results, except where no application is
// installed. Validity is a separate question from having a toolpath: an operation that fails the
// host's checks still gets one, marked invalid and with a message. The tests share the fixture's
// setup and one face, and most start from goodPocket and change what they are about.
class Generation : public CamFixture {
 public:
  // A 2D pocket that the host can generate: a tool and a pocket face.
  host::Ptr<host::OperationInput> goodPocket() {
    auto in = input("pocket2d", tool("flat end mill", 6));
    selectPocket(in->parameters(), "pockets", {face_});
    return in;
  }
  host::Ptr<host::Operation> addOp(const host::Ptr<host::OperationInput>& in,
                                   host::Ptr<host::Operations> where = nullptr) {
    // The cast gives null when add refuses the input or returns something else, such as a folder.
    // Throwing fails the test at once; the ASSERT macros cannot be used in a function that returns
    // a value.
    auto op = host::cast<host::Operation>((where ? where : setup_->operations())->add(in));
    if (!op) throw std::runtime_error("no operation");
    return op;
  }
  // Made while the fixture is being constructed, which is before SetUp runs, so face() must not
  // rely on anything prepared there.
  host::Ptr<FakeEntity> face_ = face();
};

TEST_F(Generation, FuturesCompleteThroughEventProcessing) {
  auto a = addOp(goodPocket());
  auto b = addOp(goodPocket());
  auto ops = host::ObjectCollection::create();
  ops->add(a);
  ops->add(b);
  auto future = cam_->generateToolpath(ops);
  // Nothing has been processed yet, so the operations are marked as generating but have no
  // toolpath.
  EXPECT_FALSE(future->isGenerationCompleted());
  EXPECT_EQ(future->numberOfOperations(), 2u);
  EXPECT_EQ(future->numberOfCompleted(), 0u);
  EXPECT_TRUE(a->isGenerating());
  EXPECT_FALSE(a->hasToolpath());
  int events = 0;
  // The limit of 100 keeps a future that does not finish from hanging the test run.
  while (!future->isGenerationCompleted() && events < 100) {
    host::doEvents();
    ++events;
  }
  // Two operations take exactly two events, one for each. A change in how much work an event does
  // shows up here.
  EXPECT_EQ(events, 2);
  EXPECT_EQ(future->numberOfCompleted(), 2u);
  for (auto& op : {a, b}) {
    EXPECT_FALSE(op->isGenerating());
    EXPECT_TRUE(op->hasToolpath());
    EXPECT_TRUE(op->isToolpathValid()) << op->generationMessage();
  }
  // A change outdates the toolpath.
  set(a->parameters(), "stockToLeave", "0.5 mm");
  // The old toolpath is kept and merely loses its validity, and the other operation is not
  // affected.
  EXPECT_TRUE(a->hasToolpath());
  EXPECT_FALSE(a->isToolpathValid());
  EXPECT_TRUE(b->isToolpathValid());
}

TEST_F(Generation, WithoutAnEventLoopGenerationCompletesAtOnce) {
  auto op = addOp(goodPocket());
  // With no application there is no event loop to wait for, so generateToolpath has to finish the
  // work before it returns.
  host::Application::install(nullptr);
  auto future = cam_->generateToolpath(op);
  // Put back before the checks, so that the rest of the test and its teardown have the application
  // again.
  host::Application::install(host_->application());
  EXPECT_TRUE(future->isGenerationCompleted());
  EXPECT_TRUE(op->isToolpathValid());
}

// One operation sits in a folder and one directly in the setup. Asking for the setup therefore
// counts 2, as nested operations are included, while asking for the folder counts 1.
TEST_F(Generation, WhatCanBeGenerated) {
  auto folder = host::cast<host::CAMFolder>(setup_->operations()->add(input("folder")));
  addOp(goodPocket(), folder->operations());
  addOp(goodPocket());
  struct Case {
    const char* what;
    host::Ptr<host::GenerateToolpathFuture> future;
    size_t count;
  };
  // Building this array starts every request before any event is processed, so the same two
  // operations wait in several futures at once: 2 + 2 + 1 + 1 + 2 + 0 = 8 entries. Each future
  // must still finish.
  Case cases[] = {
      {"setup", cam_->generateToolpath(setup_), 2},
      {"operations", cam_->generateToolpath(setup_->operations()), 2},
      {"folder", cam_->generateToolpath(folder), 1},
      {"folder operations", cam_->generateToolpath(folder->operations()), 1},
      {"everything", cam_->generateAllToolpaths(false), 2},
      {"empty collection", cam_->generateToolpath(host::ObjectCollection::create()), 0},
  };
  for (auto& c : cases) EXPECT_EQ(c.future->numberOfOperations(), c.count) << c.what;
  // Index 5 is the empty collection, which has nothing to wait for and is complete before any
  // event. Keep the index in step when rows are added or moved.
  EXPECT_TRUE(cases[5].future->isGenerationCompleted());
  pump(20);
  for (auto& c : cases) EXPECT_TRUE(c.future->isGenerationCompleted()) << c.what;
  // Both operations have just been generated, so with true there is nothing left to do; with false
  // the same call counted 2.
  EXPECT_EQ(cam_->generateAllToolpaths(true)->numberOfOperations(), 0u);
  EXPECT_THROW(cam_->generateToolpath(host::Ptr<host::Base>(face_)), host::HostError);
}

// The input is built by a function that takes the fixture, so each row can start from a fresh one.
// The members it uses have to be public: a test class derived from Generation may not reach
// protected members through a Generation reference.
struct ValidityCase {
  const char* what;
  std::function<host::Ptr<host::OperationInput>(Generation&)> make;
  bool valid;
};

TEST_F(Generation, HostChecksDecideValidity) {
  const ValidityCase cases[] = {
      {"pocket with tool and face", [](Generation& g) { return g.goodPocket(); }, true},
      {"no tool",
       [](Generation& g) {
         // The face is selected, so the missing tool is the one thing wrong with this input.
         auto in = g.input("pocket2d");
         g.selectPocket(in->parameters(), "pockets", {g.face_});
         return in;
       },
       false},
      {"no pocket selected", [](Generation& g) { return g.input("pocket2d", g.tool("flat end mill", 6)); }, false},
      {"empty pocket selection",
       [](Generation& g) {
         // Unlike the row before, the selection is written, but with no faces. Both must count as
         // nothing selected.
         auto in = g.input("pocket2d", g.tool("flat end mill", 6));
         g.selectPocket(in->parameters(), "pockets", {});
         return in;
       },
       false},
      {"clearance below retract",
       [](Generation& g) {
         // Both heights get the same reference so that their offsets compare directly: clearance
         // at 5 mm lies under retract at 10 mm.
         auto in = g.goodPocket();
         set(in->parameters(), "clearanceHeight_mode", "'from stock top'");
         set(in->parameters(), "clearanceHeight_offset", "5 mm");
         set(in->parameters(), "retractHeight_mode", "'from stock top'");
         set(in->parameters(), "retractHeight_offset", "10 mm");
         return in;
       },
       false},
      {"top below bottom on one reference",
       [](Generation& g) {
         // Top is at 0 mm and bottom at 2 mm above it. The bottom's mode is not set here, so the
         // row depends on the reference it starts with.
         auto in = g.goodPocket();
         set(in->parameters(), "topHeight_mode", "'from contour'");
         set(in->parameters(), "topHeight_offset", "0 mm");
         set(in->parameters(), "bottomHeight_offset", "2 mm");
         return in;
       },
       false},
      {"top above bottom on one reference",
       [](Generation& g) {
         auto in = g.goodPocket();
         set(in->parameters(), "topHeight_mode", "'from contour'");
         set(in->parameters(), "topHeight_offset", "12.5 mm");
         return in;
       },
       true},
      {"bottom below the model, top at stock top",
       [](Generation& g) {
         auto in = g.goodPocket();
         set(in->parameters(), "bottomHeight_mode", "'from model bottom'");
         set(in->parameters(), "bottomHeight_offset", "-1 mm");
         return in;
       },
       true},
      {"bottom above stock top by the model height",
       [](Generation& g) {
         // Top and bottom have different references here, so offsets alone cannot decide; the host
         // has to know how far apart the references are. The row before uses the same mode with -1
         // mm and is valid.
         auto in = g.goodPocket();
         set(in->parameters(), "bottomHeight_mode", "'from model bottom'");
         set(in->parameters(), "bottomHeight_offset", "25 mm");
         return in;
       },
       false},
      {"drill holes by faces",
       [](Generation& g) {
         auto in = g.input("drill", g.tool("drill", 5));
         host::cast<host::CadObjectParameterValue>(in->parameters()->itemByName("holeFaces")->value())
             ->setValue({g.face_});
         return in;
       },
       true},
      {"drill by points without points",
       [](Generation& g) {
         // The face is selected on purpose: once holeMode asks for points, a selection in
         // holeFaces no longer counts.
         auto in = g.input("drill", g.tool("drill", 5));
         set(in->parameters(), "holeMode", "'selection-points'");
         host::cast<host::CadObjectParameterValue>(in->parameters()->itemByName("holeFaces")->value())
             ->setValue({g.face_});
         return in;
       },
       false},
      {"tapping cycle with a drill",
       [](Generation& g) {
         // The same as the valid drill row except for the cycle. The text itself is accepted by
         // the parameter, and the mismatch with the tool comes out at generation.
         auto in = g.input("drill", g.tool("drill", 5));
         set(in->parameters(), "cycleType", "'right-tapping'");
         host::cast<host::CadObjectParameterValue>(in->parameters()->itemByName("holeFaces")->value())
             ->setValue({g.face_});
         return in;
       },
       false},
      {"3D scallop in a setup without models",
       [](Generation& g) { return g.input("scallop", g.tool("ball end mill", 6)); }, false},
      {"boundary by selection without a selection",
       [](Generation& g) {
         // Choosing the mode alone is not enough: 'selection' also needs something selected.
         auto in = g.input("pocket_clearing", g.tool("flat end mill", 10));
         set(in->parameters(), "boundaryMode", "'selection'");
         return in;
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The operations of earlier rows stay in the setup, so generation is asked for this operation
    // alone.
    auto op = addOp(c.make(*this));
    auto future = cam_->generateToolpath(op);
    pump(3);
    ASSERT_TRUE(future->isGenerationCompleted());
    // Holds for the invalid rows too. What tells them apart is the validity flag and the message,
    // which must be empty exactly when the toolpath is valid.
    EXPECT_TRUE(op->hasToolpath());
    EXPECT_EQ(op->isToolpathValid(), c.valid) << op->generationMessage();
    EXPECT_EQ(op->generationMessage().empty(), c.valid);
  }
}

TEST_F(Generation, GeometryDeletedAfterSelectionInvalidatesTheToolpath) {
  auto other = face();
  auto in = input("bore", tool("flat end mill", 10));
  host::cast<host::CadObjectParameterValue>(in->parameters()->itemByName("circularFaces")->value())->setValue({other});
  auto bore = addOp(in);
  // The face is still valid when it is selected and when the operation is added. The loss has to
  // be noticed at generation, so a check made at selection time would not be enough.
  other->valid = false;
  cam_->generateToolpath(bore);
  pump(2);
  EXPECT_FALSE(bore->isToolpathValid());
}

TEST_F(Generation, FoldersHoldOperationsAndNamesFindItems) {
  auto folderIn = input("folder");
  folderIn->setDisplayName("Drilling - Normal Holes");
  auto item = setup_->operations()->add(folderIn);
  auto folder = host::cast<host::CAMFolder>(item);
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->strategy(), "folder");
  EXPECT_EQ(setup_->operations()->itemByName("Drilling - Normal Holes"), item);
  auto in = goodPocket();
  in->setDisplayName("Drill 5.00mm");
  auto op = addOp(in, folder->operations());
  EXPECT_EQ(op->name(), "Drill 5.00mm");
  EXPECT_EQ(op->parentSetup(), setup_);
  EXPECT_EQ(setup_->operations()->count(), 1u);  // the operation sits inside the folder only
  EXPECT_EQ(folder->operations()->count(), 1u);
  // Looks through folders, unlike operations(), and does not count the folder itself.
  EXPECT_EQ(setup_->allOperations()->count(), 1u);
  EXPECT_EQ(setup_->folders()->count(), 1u);
  EXPECT_EQ(cam_->allOperations()->item(0), op);
  EXPECT_EQ(op->tool(), in->tool());
  EXPECT_NE(op->entityToken(), folder->entityToken());
  // Unnamed operations get the host's numbered names.
  EXPECT_EQ(addOp(goodPocket())->name(), "2D Pocket2");
  // Both pockets ask for a 6 mm flat end mill, and the document library holds it once.
  ASSERT_EQ(cam_->documentToolLibrary()->count(), 1u);
}

TEST_F(Generation, InputsAreAddedOnceAndAddMayRefuse) {
  auto in = goodPocket();
  addOp(in);
  EXPECT_THROW(setup_->operations()->add(in), host::HostError);
  EXPECT_THROW(setup_->operations()->add(nullptr), host::HostError);
  // A second setup in the same document, to show that an input made for the fixture's setup cannot
  // be added elsewhere.
  sim::SetupOptions o;
  o.modelBox = host::BoundingBox3D({0, 0, 0}, {1, 1, 1});
  auto other = sim::addSetup(cam_, {}, o);
  EXPECT_THROW(other->operations()->add(goodPocket()), host::HostError);
  // This refusal is the quiet kind: add returns null and does not throw. The call below therefore
  // goes to add directly, since addOp would turn the null into an exception.
  cam_->setAddRefusal([](const host::OperationInput& i) { return i.displayName() == "refused"; });
  auto refused = goodPocket();
  refused->setDisplayName("refused");
  EXPECT_FALSE(setup_->operations()->add(refused));
  // Just the first add left an operation behind; the attempts that threw or were refused added
  // nothing.
  EXPECT_EQ(setup_->operations()->count(), 1u);
}

TEST_F(Generation, DeletedObjectsThrowWhenUsed) {
  auto folder = host::cast<host::CAMFolder>(setup_->operations()->add(input("folder")));
  auto inner = addOp(goodPocket(), folder->operations());
  auto op = addOp(goodPocket());
  // Parameters, parameter, value and future are all taken before the deletion, because the test is
  // about objects a caller still holds afterwards.
  auto params = op->parameters();
  auto param = params->itemByName("tolerance");
  auto value = param->value();
  auto future = cam_->generateToolpath(setup_);
  EXPECT_TRUE(op->deleteMe());
  // isValid is the one call here that answers on a deleted operation instead of throwing.
  EXPECT_FALSE(op->isValid());
  const std::pair<const char*, std::function<void()>> uses[] = {
      {"name", [&] { op->name(); }},
      {"strategy", [&] { op->strategy(); }},
      {"parameters", [&] { op->parameters(); }},
      {"tool", [&] { op->tool(); }},
      {"hasToolpath", [&] { op->hasToolpath(); }},
      {"deleteMe", [&] { op->deleteMe(); }},
      {"kept parameters", [&] { params->itemByName("tolerance"); }},
      {"kept parameter", [&] { param->setExpression("0.1 mm"); }},
      {"kept parameter text", [&] { param->expression(); }},
      {"kept value", [&] { host::cast<host::FloatParameterValue>(value)->value(); }},
      {"generate", [&] { cam_->generateToolpath(host::Ptr<host::Base>(op)); }},
  };
  for (const auto& [what, use] : uses) EXPECT_THROW(use(), host::HostError) << what;
  // What remains is the folder; the inner operation is not counted at this level.
  EXPECT_EQ(setup_->operations()->count(), 1u);
  // Deleting a folder deletes what it holds.
  folder->deleteMe();
  EXPECT_THROW(inner->name(), host::HostError);
  EXPECT_THROW(folder->operations(), host::HostError);
  EXPECT_EQ(setup_->operations()->count(), 0u);
  // The future skips what was deleted while it waited.
  pump(5);
  // Both operations the future was waiting for are gone by now, and it must still complete, or a
  // caller looping on it would wait without end.
  EXPECT_TRUE(future->isGenerationCompleted());
}

}  // namespace
}  // namespace camtest
