// The flags' measured figures on generated surveys, as crosswalk-flag-study
// printed them (its seeds 77 and 80 are the first and the second set); the
// page's help text shows them, in words a user reads.
#pragma once

namespace cw::survey {

inline constexpr const char* kStudySummary =
    "How well the flags work, measured on generated photographs with known truth "
    "(two sets of 400 photographs: 800 x 600 to 2000 x 1500, 3 to 12 "
    "stripes, 0 to 85 % wear, tilt within 6 degrees, JPEG quality 55 to 95, noise on half). "
    "A measurement is far off when its count differs by 2 or more from the count the tool "
    "should give, or its wear rate by more than 10 points; the others are close. The "
    "thresholds were chosen on the first set; the second was measured once, with the rules "
    "fixed. "
    "Each cell: far-off measurements caught / close ones flagged.";

inline constexpr const char* kStudySummaryJa =
    "確認の印がどれだけ働くかを、正解の分かっている合成写真で測りました "
    "(400 枚ずつ 2 組: 800 x 600 から 2000 x 1500、縞 3 から 12 本、"
    "摩耗 0 から 85 %、傾き 6 度以内、JPEG 品質 55 から 95、半数に雑音)。"
    "本数が本来の値と 2 以上違うか、摩耗率が 10 ポイントより大きく違う測定を「外れ」、"
    "それ以外を「近い」とします。しきい値は 1 組目で選び、規則を固定したうえで"
    "2 組目を一度だけ測りました。各欄: 捉えた外れ / 印を付けた近い測定。";

inline constexpr const char* kStudyTableJa =
    "印                 1 組目 (選んだ組)       2 組目 (取り置いた組)\n"
    "                   外れ      近い          外れ      近い\n"
    "thin-stripes       10 / 96    0 / 297       9 / 85    0 / 311\n"
    "odd-count          25 / 96   10 / 297      29 / 85   12 / 311\n"
    "thin-band           7 / 96    3 / 297       8 / 85    6 / 311\n"
    "narrow-crossing    16 / 96    0 / 297       5 / 85    3 / 311\n"
    "いずれかの印       43 / 96   13 / 297      39 / 85   20 / 311\n"
    "(印の要らない ERROR 行: 400 枚中 7 枚と 4 枚)";

inline constexpr const char* kStudyTable =
    "flag               set 1 (chosen on)       set 2 (held out)\n"
    "                   caught    flagged       caught    flagged\n"
    "thin-stripes       10 / 96    0 / 297       9 / 85    0 / 311\n"
    "odd-count          25 / 96   10 / 297      29 / 85   12 / 311\n"
    "thin-band           7 / 96    3 / 297       8 / 85    6 / 311\n"
    "narrow-crossing    16 / 96    0 / 297       5 / 85    3 / 311\n"
    "any flag           43 / 96   13 / 297      39 / 85   20 / 311\n"
    "(ERROR lines, which need no flag: 7 of 400 and 4 of 400)";

}  // namespace cw::survey
