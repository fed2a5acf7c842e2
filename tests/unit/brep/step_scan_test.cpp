// The scan a STEP file's text passes before the kernel parses it: what it refuses, and what real files hold that
// it must let through (quotes, parentheses and numbers inside strings and comments, forward references).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "host/sim/brep/step_scan.h"
#include "tests/support/testdata.h"

namespace {

namespace fs = std::filesystem;

std::string stepFile(const std::string& data) {
  return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('a (b) #1'),'2;1');\nFILE_NAME('','',(''),(''),'','','');\n"
         "FILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\nDATA;\n" +
         data + "ENDSEC;\nEND-ISO-10303-21;\n";
}

std::string nested(int depth) {
  return "#1=CARTESIAN_POINT(''," + std::string(static_cast<size_t>(depth - 1), '(') + "0." +
         std::string(static_cast<size_t>(depth - 1), ')') + ");\n";
}

TEST(StepScan, RefusesWhatTheKernelCannotReadAndPassesWhatRealFilesHold) {
  struct Case {
    const char* name;
    std::string data;
    std::optional<std::string> problem;  // nothing: the text passes
  };
  const Case cases[] = {
      {"forward and backward references", "#1=A(#2);\n#2=B((#3,#1));\n#3=C('');\n", std::nullopt},
      {"quotes, parentheses and numbers in strings", "#1=A('it''s (#9 #1; ''((');\n#2=B('',#1,'#7)');\n", std::nullopt},
      {"comments", "/* #9 ((( ; */ #1=A(/* #8 */ #2 /* ' */);\n#2=B(\"0F\",'/*');\n", std::nullopt},
      {"a complex instance and enumerations", "#1=(A((1.,2.)) B(.T.,#2));\n#2=C(*,$);\n", std::nullopt},
      {"numbers far beyond the file's count", "#40000000=A(#2000000000);\n#2000000000=B('');\n", std::nullopt},
      {"nesting at the limit", nested(sim::kMaxStepNesting), std::nullopt},
      {"nesting past the limit", nested(sim::kMaxStepNesting + 1), "line 8: lists nested more than 256 deep"},
      {"an entity that refers to itself", "#1=A(#2);\n#2=B('',#2,#1);\n", "line 9: entity #2 refers to itself"},
      {"a reference to no entity", "#1=A(#2,#7);\n#2=B('');\n",
       "an entity refers to #7, which the file does not define"},
      {"a far reference to no entity", "#1=A(#2000000000);\n",
       "an entity refers to #2000000000, which the file does not define"},
      {"a number beyond the kernel's int", "#1=A(#2147483648);\n", "line 8: entity number #2147483648 is beyond"},
      {"a definition beyond the kernel's int", "#99999999999999999999=A('');\n", "is beyond 2147483647"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = stepFile(c.data);
    const auto whole = sim::stepTextProblem(text);
    if (!c.problem) {
      EXPECT_FALSE(whole) << *whole;
    } else {
      ASSERT_TRUE(whole);
      EXPECT_NE(whole->find(*c.problem), std::string::npos) << *whole;
      EXPECT_EQ(whole->find('\n'), std::string::npos) << *whole;
    }
    // Byte by byte, as blocks may cut the text anywhere: the same answer.
    sim::StepTextScan bytes;
    for (char ch : text) bytes.feed(&ch, 1);
    EXPECT_EQ(bytes.finish(), whole);
  }
}

// Entity numbers in the header are no references; the sample parts and a large exported part pass, read from the
// start of the file whatever the descriptor's offset.
TEST(StepScan, RealFilesPass) {
  for (const std::string& path : {kelvane_test::sample_part("sample_plate.step"), kelvane_test::ctc02(),
                                  kelvane_test::testdataDir() + "/freeform/schenkel_catia.stp"}) {
    SCOPED_TRACE(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_GT(::lseek(fd, 100, SEEK_SET), 0);
    EXPECT_EQ(sim::stepFileProblem(fd), std::nullopt);
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 100);
    ::close(fd);
  }
}

}  // namespace
