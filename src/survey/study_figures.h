// The doubts' measured figures on generated scenes, as crosswalk-doubt-study
// printed them on the held-out scenes; the page's help text shows them.
#pragma once

namespace cw::survey {

inline constexpr const char* kStudySummary =
    "How well the doubts work, measured on generated photographs with known truth "
    "(crosswalk-doubt-study). A line is wrong when it is an ERROR line, its count differs "
    "from the count the tool should give, or its wear rate is more than 10 points from the "
    "truth; the others are right. The limits were fitted on one set of scenes; the figures "
    "below are on a set drawn apart from it.";

inline constexpr const char* kStudySummaryJa =
    "疑いがどれだけ働くかを、正解の分かっている合成写真で測りました "
    "(crosswalk-doubt-study)。ERROR 行、本数が本来の値と違う行、摩耗率が正解と 10 ポイントより"
    "大きく違う行を「誤り」、それ以外を「正しい」とします。しきい値は 1 組の写真で決め、"
    "下の値はそれとは別に作った組で測ったものです。";

inline constexpr const char* kStudyTableJa = "";

inline constexpr const char* kStudyTable = "";

}  // namespace cw::survey
