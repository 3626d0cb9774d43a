// The doubts' measured figures on generated scenes, as crosswalk-doubt-study
// printed them on the held-out scenes (seed 3); the page's help text shows
// them, in words a user reads.
#pragma once

namespace cw::survey {

inline constexpr const char* kStudySummary =
    "How well the doubts work, measured on generated photographs with known truth. "
    "A line is wrong when it is an ERROR line, its count differs "
    "from the count the tool should give, or its wear rate is more than 10 points from the "
    "truth; the others are right. The limits were fitted on one set of scenes; the figures "
    "below are on a set drawn apart from it.";

inline constexpr const char* kStudySummaryJa =
    "疑いがどれだけ働くかを、正解の分かっている合成写真で測りました。"
    "ERROR 行、本数が本来の値と違う行、摩耗率が正解と 10 ポイントより"
    "大きく違う行を「誤り」、それ以外を「正しい」とします。しきい値は 1 組の写真で決め、"
    "下の値はそれとは別に作った組で測ったものです。";

inline constexpr const char* kStudyTableJa =
    "上から見た写真 (800 x 600、取り置いた組):\n"
    "写真の種類          行数  誤り       疑いの付いた誤り  正しい     疑いの付いた正しい行\n"
    "plain                 20  9          9 (100 %)       11         1 (9 %)\n"
    "tilted 3-20 deg       20  12         11 (92 %)       8          0 (0 %)\n"
    "cut by the frame      20  19         15 (79 %)       1          1 (100 %)\n"
    "small (7-18 %)        20  12         12 (100 %)      8          0 (0 %)\n"
    "large (32-50 %)       20  7          7 (100 %)       13         2 (15 %)\n"
    "oblique               20  8          8 (100 %)       12         1 (8 %)\n"
    "faded and patchy      20  17         15 (88 %)       3          3 (100 %)\n"
    "hard shadow           20  18         18 (100 %)      2          1 (50 %)\n"
    "14-28 stripes         20  16         16 (100 %)      4          0 (0 %)\n"
    "edge lines            20  8          8 (100 %)       12         3 (25 %)\n"
    "stop line             20  5          5 (100 %)       15         0 (0 %)\n"
    "all                  220  131        124 (95 %)      89         12 (13 %)\n"
    "\n"
    "2 つ目の読み取り: 220 行のうち 216 行 (98 %) で読み取り、本数の一致 172 行 (80 %)、±1 以内 "
    "190 行 (88 %)、摩耗率の誤差 4.2 ポイント (偏り +1.5)\n"
    "\n"
    "路上の目の高さ・運転席からの写真 (1280 x 960、取り置いた組):\n"
    "eye level             20  19         18 (95 %)       1          1 (100 %)\n"
    "driver's eye          20  20         20 (100 %)      0          -\n"
    "all                   40  39         38 (97 %)       1          1 (100 %)\n"
    "\n"
    "2 つ目の読み取り: 40 行のうち 36 行 (90 %) で読み取り、本数の一致 18 行 (50 %)、±1 以内 24 "
    "行 (67 %)、摩耗率の誤差 9.9 ポイント (偏り +2.1)";

inline constexpr const char* kStudyTable =
    "From above (800 x 600, held-out set):\n"
    "scenes             lines  wrong      wrong marked    right      right marked\n"
    "plain                 20  9          9 (100 %)       11         1 (9 %)\n"
    "tilted 3-20 deg       20  12         11 (92 %)       8          0 (0 %)\n"
    "cut by the frame      20  19         15 (79 %)       1          1 (100 %)\n"
    "small (7-18 %)        20  12         12 (100 %)      8          0 (0 %)\n"
    "large (32-50 %)       20  7          7 (100 %)       13         2 (15 %)\n"
    "oblique               20  8          8 (100 %)       12         1 (8 %)\n"
    "faded and patchy      20  17         15 (88 %)       3          3 (100 %)\n"
    "hard shadow           20  18         18 (100 %)      2          1 (50 %)\n"
    "14-28 stripes         20  16         16 (100 %)      4          0 (0 %)\n"
    "edge lines            20  8          8 (100 %)       12         3 (25 %)\n"
    "stop line             20  5          5 (100 %)       15         0 (0 %)\n"
    "all                  220  131        124 (95 %)      89         12 (13 %)\n"
    "\n"
    "second reading: a reading on 216 (98 %) of 220 lines; count exact 172 (80 %), within 1 190 "
    "(88 %); wear error 4.2 points (bias +1.5)\n"
    "\n"
    "Street views, eye level and driver's eye (1280 x 960, held-out set):\n"
    "eye level             20  19         18 (95 %)       1          1 (100 %)\n"
    "driver's eye          20  20         20 (100 %)      0          -\n"
    "all                   40  39         38 (97 %)       1          1 (100 %)\n"
    "\n"
    "second reading: a reading on 36 (90 %) of 40 lines; count exact 18 (50 %), within 1 24 (67 "
    "%); wear error 9.9 points (bias +2.1)";

}  // namespace cw::survey
