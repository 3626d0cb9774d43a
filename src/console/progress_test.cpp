#include "console/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace cw {
namespace {

TEST(FormatSeconds, TwoDigitsNeverMinutes) {
  EXPECT_EQ(FormatSeconds(0.004), "0.00");
  EXPECT_EQ(FormatSeconds(61.5), "61.50");
  EXPECT_EQ(FormatSeconds(1.236), "1.24");
  EXPECT_EQ(FormatSeconds(3725.0), "3725.00");
}

TEST(ProgressDisplay, RendersBarAndCount) {
  EXPECT_EQ(ProgressDisplay::Render(0, 0, "", 0.0),
            "[##############################] 0/0 100% 0.0s");
  EXPECT_EQ(ProgressDisplay::Render(1, 2, "", 0.5),
            "[###############---------------] 1/2  50% 0.5s");
  EXPECT_EQ(ProgressDisplay::Render(3, -1, "枚", 2.0), "3枚 2.0s 1.50枚/s");
}

TEST(ProgressDisplay, NonInteractivePrintsFinalStateOnce) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  {
    ProgressDisplay d(f, 3, "", /*interactive=*/false);
    d.Advance();
    d.Message("warning: x");
    d.Advance();
    d.Advance();
  }
  std::rewind(f);
  char buf[512] = {};
  const std::size_t n = std::fread(buf, 1, sizeof(buf) - 1, f);
  std::fclose(f);
  const std::string text(buf, n);
  EXPECT_EQ(text.rfind("warning: x\n[##############################] 3/3 100% ", 0), 0u) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
}

}  // namespace
}  // namespace cw
