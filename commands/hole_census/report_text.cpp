// The Hole Searcher's report: header, holes grouped by their exact description, and every distinct diameter.
#include <map>
#include <set>

#include "commands/hole_census/hole_census_module.h"
#include "common/number_text.h"

namespace kelvane::hole_census {

namespace {

// Millimetres with three decimals, from the centimetre value times ten.
std::string mm_text(double cm) { return kelvane::fixed_text(cm * 10, 3); }

std::string compose(const std::vector<HoleReportRecord>& all_hole_objects, const std::string& setup_name) {
  std::string output_message = "Hole Searcher Results (Setup: " + setup_name + ")\n";
  output_message += "Total Holes Found: " + kelvane::int_text(all_hole_objects.size()) + "\n\n";

  // std::string orders by unsigned bytes, which for UTF-8 is the order of code points.
  std::map<std::string, size_t> summary;
  std::set<double> all_diameters_set;
  for (const auto& hole : all_hole_objects) {
    std::string dia_str;
    for (const double diameter : hole.report_diameters) {
      if (!dia_str.empty()) dia_str += " / ";
      dia_str += "ø" + mm_text(diameter);
    }
    ++summary[hole.report_type_str + ": " + dia_str + " mm"];
    all_diameters_set.insert(hole.actual_diameters_cm.begin(), hole.actual_diameters_cm.end());
  }

  output_message += "Summary by Type and Size\n";
  if (summary.empty()) output_message += "(None found)\n";
  for (const auto& [description, count] : summary)
    output_message += "  - " + description + " : " + kelvane::int_text(count) + " hole(s)\n";

  output_message += "\n\nAll Unique Diameters Found (in mm)\n";
  if (all_diameters_set.empty()) {
    output_message += "(None found)\n";
  } else {
    // Ordered by the millimetre products, which keep the centimetre order.
    std::string diameters;
    for (const double cm : all_diameters_set) {
      if (!diameters.empty()) diameters += ", ";
      diameters += mm_text(cm);
    }
    output_message += diameters;
  }
  return output_message;
}

}  // namespace

std::string get_hole_report_string(const std::vector<HoleReportRecord>& all_hole_objects,
                                   const std::string& setup_name) {
  try {
    return compose(all_hole_objects, setup_name);
  } catch (const std::exception&) {
    return "Report Generation Failed:\n" + host::format_trace();
  }
}

}  // namespace kelvane::hole_census
