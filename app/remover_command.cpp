// kelvane-sim remover [PART]: chain drilling as a user does it. Opens the part with a setup, presses Remover,
// picks the library, selects the outer edges of the part's top face, picks the drills and presses OK.
#include <cmath>
#include <iostream>

#include "app/driver.h"
#include "host/api/brep.h"
#include "host/api/ui.h"
#include "host/sim/ui/ui_command.h"
#include "ui/command_deck.h"

namespace driver {

namespace {
// The setup's top face: the highest planar face that faces up along the setup's Z, the largest at that height.
// A flipped setup's top is the model's bottom.
host::Ptr<host::BRepFace> top_face(const std::vector<host::Ptr<host::BRepBody>>& bodies, const host::Setup& setup) {
  host::Point3D origin;
  host::Vector3D xAxis, yAxis, up;
  setup.workCoordinateSystem().getAsCoordinateSystem(origin, xAxis, yAxis, up);
  host::Ptr<host::BRepFace> best;
  double best_z = -1e300, best_area = 0;
  for (const auto& body : bodies)
    for (const auto& face : body->faces()) {
      if (!host::cast<host::Plane>(face->geometry())) continue;
      host::Vector3D normal;
      face->evaluator()->getNormalAtPoint(face->pointOnFace(), normal);
      if (normal.x * up.x + normal.y * up.y + normal.z * up.z < 0.999) continue;
      const host::Point3D p = face->pointOnFace();
      const double z = (p.x - origin.x) * up.x + (p.y - origin.y) * up.y + (p.z - origin.z) * up.z;
      if (z > best_z + 1e-6 || (std::fabs(z - best_z) <= 1e-6 && face->area() > best_area)) {
        best = face;
        best_z = z;
        best_area = face->area();
      }
    }
  return best;
}

// The item of that name, or (no name given) the preferred one, else the first real one. A name the dialog does
// not list is bad input; so is a drill list of `library` without a real item when no name was given: the
// library holds no drill of that `kind`, which the message says.
size_t pick(const host::Ptr<host::DropDownCommandInput>& dropDown, const std::string& option, const std::string& name,
            const std::string& preferred, const std::string& kind, const std::string& library) {
  auto items = dropDown->listItems();
  std::string offered;
  std::optional<size_t> first;
  for (size_t i = 0; i < items->count(); ++i) {
    const std::string text = items->item(i)->name();
    if (name.empty() ? text == preferred : text == name) return i;
    if (!first && text != "None") first = i;
    offered += "\n  " + text;
  }
  if (name.empty() && first) return *first;
  if (name.empty() && !library.empty())
    throw UsageError("the library '" + library + "' holds no " + kind + ": the dialog's \"" + dropDown->name() +
                     "\" list offers only None (--library NAME picks another library)");
  throw UsageError("option " + option + ": no '" + name + "' in the dialog; it offers:" + offered);
}
}  // namespace

int run_remover(const Args& args) {
  PartOptions part;
  std::map<std::string, std::string> values;
  Args hostArgs = parse_part_options(args, part, {"--library", "--center", "--deep"}, values);
  HostOptions options;
  parse_host_options(hostArgs, options);
  check_tool_library_size(options, values.count("--library") ? values["--library"] : "Orrimax Tools Library.json");

  PartSession session(options, part, std::cout);
  session.entry->run({});
  auto dialog = session.host.ui()->press(kelvane::CommandDeck::COMMAND_ID_REMOVER);
  auto inputs = dialog->commandInputs();
  auto library = host::as<host::DropDownCommandInput>(inputs->itemById("toolLibrary"));
  auto selection = host::as<host::SelectionCommandInput>(inputs->itemById("edge_selection"));
  if (!library || !selection) throw std::runtime_error("the Remover dialog did not open (see the message boxes above)");
  sim::simulate_list_choice(library,
                            pick(library, "--library", values["--library"], "Orrimax Tools Library.json", "", ""));
  const std::string libraryName = library->selectedItem() ? library->selectedItem()->name() : std::string();

  auto face = top_face(sim::designOf(session.document)->rootComponent()->bRepBodies(), *session.setup);
  if (!face) throw std::runtime_error("the part has no planar face facing up along the setup's Z to drill around");
  size_t edges = 0;
  for (const auto& loop : face->loops())
    if (loop->isOuter())
      for (const auto& edge : loop->edges()) {
        selection->addSelection(edge);
        ++edges;
      }
  sim::simulate_user_change(selection);

  auto center = host::as<host::DropDownCommandInput>(inputs->itemById("center_drill"));
  auto deep = host::as<host::DropDownCommandInput>(inputs->itemById("deep_drill"));
  if (!center || !deep) throw std::runtime_error("the Remover dialog has no drill lists");
  center->listItems()
      ->item(pick(center, "--center", values["--center"], "Ø2.0 - Center Drill A2/5", "centre drill", libraryName))
      ->isSelected(true);
  deep->listItems()
      ->item(pick(deep, "--deep", values["--deep"], "Ø8.0 - 8mm Drill 5xD", "deep drill", libraryName))
      ->isSelected(true);
  std::cout << "Remover: " << edges << " outer edges of the top face, library " << library->selectedItem()->name()
            << ", centre drill " << center->selectedItem()->name() << ", deep drill " << deep->selectedItem()->name()
            << "\nOK pressed.\n";
  const size_t shownBefore = session.host.ui()->messages().size();
  const bool closed = dialog->pressOK();
  session.print_cam_tree(std::cout, part.json);
  const size_t failures =
      count_failure_messages(*session.host.ui(), shownBefore, {"Chain Drill operations created successfully!"});
  session.entry->stop({});
  return outcome_status("remover", closed, failures, std::cout);
}

}  // namespace driver
