// The doubt figures docs/doubts.md publishes, made again: the held-out scenes of
// three causes (a part of the plan draws the same scenes as the whole), their
// lines compared with its table.
#include "doubt_study/study.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace cw::study {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(DoubtStudy, TheReadmeFiguresComeAgain) {
  const std::string doc = ReadFile(CROSSWALK_DOUBTS_DOC);
  ASSERT_FALSE(doc.empty()) << CROSSWALK_DOUBTS_DOC;
  Plan plan = HeldOutPlan();
  plan.causes = {Cause::kTilt, Cause::kCut, Cause::kFaded};
  const std::string table = DoubtTable(RunPlan(plan), doubt::DoubtLimits{});
  int checked = 0;
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    for (const Cause c : plan.causes) {
      if (line.rfind(CauseName(c), 0) == 0) {
        ++checked;
        EXPECT_NE(doc.find("\n" + line + "\n"), std::string::npos)
            << "docs/doubts.md does not hold the line\n"
            << line;
      }
    }
  }
  EXPECT_EQ(checked, 3);
}

}  // namespace
}  // namespace cw::study
