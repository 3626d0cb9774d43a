#include "report/report_encoding.h"

#include "platform/report_file.h"
#include "support/hex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace cw {
namespace {

using test::Hex;

// The report's labels, as the report writer hands them over to choose the
// encoding.
const std::string kLabels = " => 横断歩道本数:本　摩耗率:";
const std::string kWorkedExample = "crossing_07 => 横断歩道本数:  7本　摩耗率: 12.35%\n";

TEST(ReportEncoding, JapaneseCodePageHoldsTheLabels) {
  const TextEncoding encoding = WindowsReportEncoding(932, kLabels);
  EXPECT_EQ(encoding.code_page, 932u);
  EXPECT_FALSE(encoding.byte_order_mark);
  EXPECT_EQ(encoding.line_end, "\r\n");
  EXPECT_EQ(encoding.Describe(), "code page 932");
  std::string bytes;
  EXPECT_TRUE(EncodeLine(encoding, kWorkedExample, &bytes));
  EXPECT_EQ(bytes.size(), 51u);
  EXPECT_EQ(Hex(bytes),
            "63726f7373696e675f3037203d3e2089a1926695e093b9967b90943a202037967b8140968096d597a63a20"
            "31322e333525"
            "0d0a");
}

TEST(ReportEncoding, WesternCodePageFallsBackToUtf8WithByteOrderMark) {
  for (unsigned code_page : {1252u, 1250u, 437u, 65001u}) {
    const TextEncoding encoding = WindowsReportEncoding(code_page, kLabels);
    EXPECT_EQ(encoding.code_page, 0u) << code_page;
    EXPECT_TRUE(encoding.byte_order_mark) << code_page;
    EXPECT_EQ(encoding.line_end, "\r\n");
    EXPECT_EQ(encoding.Describe(), "UTF-8 with a byte-order mark");
    std::string bytes;
    EXPECT_TRUE(EncodeLine(encoding, kWorkedExample, &bytes));
    EXPECT_EQ(bytes, kWorkedExample.substr(0, kWorkedExample.size() - 1) + "\r\n");
  }
}

TEST(ReportEncoding, ThisMachine) {
  const TextEncoding encoding = ReportEncoding(kLabels);
  const unsigned acp = platform::AnsiCodePage();
  if (acp == 0) {  // Linux: UTF-8 with LF
    EXPECT_EQ(encoding.Describe(), "UTF-8");
    EXPECT_EQ(encoding.line_end, "\n");
  } else {
    EXPECT_EQ(encoding.line_end, "\r\n");
    EXPECT_EQ(encoding.Describe(), acp == 932 ? "code page 932" : "UTF-8 with a byte-order mark");
  }
  // The test script runs the Windows tests under given code pages: check
  // that the machine really has the one asked for.
  if (const char* want = std::getenv("CROSSWALK_EXPECT_ACP")) {
    EXPECT_EQ(std::to_string(acp), want);
  }
}

}  // namespace
}  // namespace cw
