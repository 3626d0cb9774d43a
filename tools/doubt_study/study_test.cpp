// The doubt figures the README publishes, made again: the held-out scenes of
// three causes (a part of the plan draws the same scenes as the whole), their
// lines compared with the README's table.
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
  const std::string readme = ReadFile(CROSSWALK_README);
  ASSERT_FALSE(readme.empty()) << CROSSWALK_README;
  Plan plan = HeldOutPlan();
  plan.causes = {Cause::kTilt, Cause::kCut, Cause::kFaded};
  const std::string table = DoubtTable(RunPlan(plan), doubt::DoubtLimits{});
  int checked = 0;
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    for (const Cause c : plan.causes) {
      if (line.rfind(CauseName(c), 0) == 0) {
        ++checked;
        EXPECT_NE(readme.find("\n" + line + "\n"), std::string::npos)
            << "the README does not hold the line\n"
            << line;
      }
    }
  }
  EXPECT_EQ(checked, 3);
}

}  // namespace
}  // namespace cw::study
