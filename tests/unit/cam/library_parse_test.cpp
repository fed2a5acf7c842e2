// The one-pass reading of tool library files against the plain parse: the same document, tools, parameters,
// kept entries and refusals, on the sample libraries and on edge and malformed texts.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/sim/cam/cam_tools.h"
#include "host/sim/cam/json_document.h"
#include "host/sim/speed_settings.h"

namespace camtest {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// Equal values of equal kinds, members in the same order (== alone takes 1 and 1u and 1.0 for one another).
void expectSameTree(const ordered_json& a, const ordered_json& b, const std::string& where = "") {
  ASSERT_EQ(a.type(), b.type()) << where;
  if (a.is_object()) {
    ASSERT_EQ(a.size(), b.size()) << where;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
      ASSERT_EQ(i.key(), j.key()) << where;
      expectSameTree(i.value(), j.value(), where + "/" + i.key());
    }
  } else if (a.is_array()) {
    ASSERT_EQ(a.size(), b.size()) << where;
    for (size_t k = 0; k < a.size(); ++k) expectSameTree(a[k], b[k], where + "/" + std::to_string(k));
  } else {
    EXPECT_EQ(a.dump(), b.dump()) << where;
  }
}

// What a caller can see of a reading: the refusal, or every tool's parameters, description and entry.
struct Reading {
  std::optional<std::string> error;
  std::vector<std::string> tools;
};

Reading readWith(bool fast, const std::string& text) {
  const sim::SpeedScope settings(fast ? sim::SpeedSettings::fast() : sim::SpeedSettings::reference());
  Reading r;
  try {
    auto lib = sim::SimToolLibrary::fromText(text);
    for (size_t i = 0; i < lib->count(); ++i) {
      auto tool = lib->item(i);
      std::string seen = tool->description() + "\n" + tool->toJson() + "\n";
      auto ps = tool->parameters();
      for (size_t k = 0; k < ps->count(); ++k) seen += ps->item(k)->name() + "=" + ps->item(k)->expression() + "\n";
      r.tools.push_back(seen);
    }
  } catch (const host::HostError& e) {
    r.error = e.what();
  }
  return r;
}

void expectSameReading(const std::string& text) {
  Reading fast = readWith(true, text), plain = readWith(false, text);
  EXPECT_EQ(fast.error, plain.error);
  EXPECT_EQ(fast.tools, plain.tools);
}

TEST(LibraryReading, SampleLibrariesReadAsThePlainParseReadsThem) {
  int read = 0;
  for (const auto& e : fs::directory_iterator(sim::sampleLibraryFolder())) {
    if (e.path().extension() != ".json") continue;
    SCOPED_TRACE(e.path().filename().string());
    std::ifstream in(e.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ordered_json doc;
    ASSERT_TRUE(sim::readJsonDocument(text, 256, doc));
    expectSameTree(doc, ordered_json::parse(text));
    Reading fast = readWith(true, text);
    EXPECT_FALSE(fast.error);
    EXPECT_FALSE(fast.tools.empty());
    expectSameReading(text);
    ++read;
  }
  EXPECT_EQ(read, 2);
}

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Texts either way reads: repeated names at every level, every kind of value, numbers at the edges of their
// kinds, escapes, whitespace and a byte order mark.
const char* const kDocuments[] = {
    R"({"data": [{"type": "drill", "type": "flat end mill", "geometry": {"DC": 1, "DC": 2.5, "NOF": 3},
       "description": "a", "description": "b"}], "data": [{"type": "drill", "geometry": {"DC": 6}}]})",
    R"({"data": [{"type": "drill", "geometry": {"DC": 6, "x": {}, "y": [], "z": [{}, [], [{"a": 1, "a": [2]}]]},
       "post-process": {"number": 18446744073709551615, "comment": "c"}}]})",
    R"({"data": [{"type": "drill", "geometry": {"DC": -0.0, "RE": 1e-320, "LB": 1.7976931348623157e308,
       "OAL": -9223372036854775808, "LCF": 18446744073709551616, "SIG": 118, "NOF": 2.9}}]})",
    R"({"data": [{"type": "thread mill", "unit": "inches", "geometry": {"DC": 0.2, "thread-pitch": 0.05},
       "description": "\u00e9\ud83d\ude00 \"q\" \\ \/ \b\f\n\r\t", "v": [true, false, null, "s", -1, 1, 1.5E+2]}]})",
    "\xEF\xBB\xBF {\"data\" : [ {\"type\":\"drill\" , \"geometry\":{\"DC\":3}} ] , \"version\" : 20 }\n\t ",
    R"({"data": [5, "x", null, {"type": 7}, {"type": ""}, {"type": "holder"}, {"type": "probe"}, {},
       {"description": "no type"}, {"type": "drill"}]})",
    "[]",
    "5",
    "\"data\"",
    R"({"data": {}})",
    R"({"data": []})",
    "{}",
};

TEST(LibraryReading, EdgeDocumentsReadAsThePlainParseReadsThem) {
  std::vector<std::string> texts(std::begin(kDocuments), std::end(kDocuments));
  texts.push_back(R"({"data": [{"type": "drill", "geometry": )" + nested(253) + "}]}");  // 256 deep in all
  for (const auto& text : texts) {
    SCOPED_TRACE(text.substr(0, 120));
    ordered_json doc;
    ASSERT_TRUE(sim::readJsonDocument(text, 256, doc));
    expectSameTree(doc, ordered_json::parse(text));
    expectSameReading(text);
  }
}

TEST(LibraryReading, MalformedOrTooDeepTextsAreRefusedAsThePlainParseRefusesThem) {
  const std::string deep = R"({"data": [{"type": "drill", "geometry": )" + nested(254) + "}]}";
  const std::string texts[] = {
      "",
      " ",
      "this is not JSON",
      R"({"data": [{"type": "drill")",
      R"({"data": [1,]})",
      R"({"data": [] } x)",
      R"({"data": [] }{})",
      R"({"data": [01]})",
      R"({"data": [1.]})",
      R"({"data": ["\x"]})",
      "{\"data\": [\"\xff\"]}",
      R"({"data": ["\ud800"]})",
      "{\"data\": [\"a\nb\"]}",
      R"({data: []})",
      R"({"data": [] // note
      })",
      deep,                                                     // 257 deep
      deep + "x",                                               // too deep and broken after
      R"({"data": [)" + nested(300).substr(0, 300) + "",        // too deep and cut
      R"({"data": ["[[[[)" + std::string(300, '[') + R"("]})",  // brackets inside a string do not nest
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text.substr(0, 120));
    expectSameReading(text);
  }
  ordered_json doc;
  EXPECT_FALSE(sim::readJsonDocument(deep, 256, doc));
  EXPECT_TRUE(sim::readJsonDocument(deep, 257, doc));
  EXPECT_FALSE(sim::readJsonDocument("{\"a\": 1} 2", 256, doc));
}

}  // namespace
}  // namespace camtest
