#pragma once
// The real parts of the shared test data, found relative to the source tree (KELVANE_TESTDATA_DIR), and the
// sample parts of the source tree itself.
// A missing file or folder is never a reason to skip: the lookups still return the path, so the test that
// opens it fails and names what is missing.
#include <string>
#include <vector>

namespace kelvane_test {

// The test data folder itself.
const std::string& testdataDir();
// `relative` below the test data folder ("nist/nist_ctc_02_asme1_ap242.stp").
std::string testdata(const std::string& relative);
// The files of a test data folder whose names end in `extension`, sorted by name; when the folder is absent
// or holds none, the folder's own path alone, so a test over them fails instead of running on nothing.
std::vector<std::string> testdataFiles(const std::string& folder, const std::string& extension);

// The parts most suites run on.
inline std::string ctc02() { return testdata("nist/nist_ctc_02_asme1_ap242.stp"); }

// A sample part this repository commits and its generator writes ("sample_plate.step", "sample_mould.step").
std::string sample_part(const std::string& name);

}  // namespace kelvane_test
