// The inspection pictures' captions and crosswalk-inspect's own messages,
// English and Japanese side by side. The figures keep the names of the
// values they show (T, white_width, L, R) in both languages.
#pragma once

#include "lang/words.h"

namespace cw::picture_messages {

// The cells' titles.
inline constexpr Words kPhotoTitle{"photograph: matched box (yellow), widened box (cyan)",
                                   "写真: 合った枠 (黄)、広げた枠 (水色)"};
inline constexpr Words kPhotoSecondTitle{
    "photograph: matched box (yellow), widened box (cyan), second reading (pink)",
    "写真: 合った枠 (黄)、広げた枠 (水色)、2 つ目の読み取り (ピンク)"};
inline constexpr Words kClosedTitle{
    "closed binary: scan line (blue), runs > T (green), others (red), band (orange)",
    "閉じた白黒画像: 走査線 (青)、T より長い連なり (緑)、その他 (赤)、帯 (橙)"};
inline constexpr Words kTurnedTitle{
    "turned plain binary: trimming box (yellow), white counted (green)",
    "回した白黒画像: 切り取りの枠 (黄)、数えた白 (緑)"};
inline constexpr Words kTurnedClampedTitle{
    "turned plain binary: trimming box (yellow), white counted (grey: clamped to 0 %, doubtful)",
    "回した白黒画像: 切り取りの枠 (黄)、数えた白 (灰: 0 % に切り詰め、疑いあり)"};
// A cell the measurement never reached.
inline constexpr Words kUnreadable{"the photograph cannot be read or decoded",
                                   "写真を読めない、または画像として読み取れません"};
inline constexpr Words kNoCutout{"not reached: no cut-out to condition",
                                 "ここまで進みませんでした: 整える切り出しがありません"};
inline constexpr Words kNoWhite{"no white pixel: no scan line",
                                "白い画素がなく、走査線を引けません"};
inline constexpr Words kNotTurned{"not reached: the measurement ended before turning",
                                  "ここまで進みませんでした: 回す前に測定が終わりました"};
// The figures: {1} and {2} the report's count and rate fields; {3} the code.
inline constexpr Words kFigures{"count: {1}   wear rate: {2}%", "本数: {1}   摩耗率: {2}%"};
inline constexpr Words kErrorFigures{"count: ERROR   wear rate: ERROR    {1}",
                                     "本数: ERROR   摩耗率: ERROR    {1}"};
inline constexpr Words kTemplateOf{"template {1} of {2} ({3}), score {4}",
                                   "テンプレート {1} / {2} ({3})、スコア {4}"};
inline constexpr Words kTemplate{"template {1}, score {2}", "テンプレート {1}、スコア {2}"};
inline constexpr Words kCutout{"cut-out: columns {1}, rows {2}", "切り出し: 列 {1}、行 {2}"};
inline constexpr Words kScanLineCaption{"scan line {1} - {2}", "走査線 {1} - {2}"};
inline constexpr Words kRuns{"runs: {1}", "連なり: {1}"};
inline constexpr Words kRunsLonger{"runs: {1}, {2} longer than T = {3}",
                                   "連なり: {1}、うち T = {3} より長いもの {2}"};
inline constexpr Words kWidth{"white_width {1} (first estimate {2})",
                              "white_width {1} (最初の見積もり {2})"};
inline constexpr Words kEndsCaption{"ends L {1} R {2}, distance {3}", "両端 L {1} R {2}、距離 {3}"};
inline constexpr Words kBandCaption{"band rows {1} / {2} around row {3}",
                                    "帯の行 {1} / {2} (行 {3} の上下)"};
inline constexpr Words kTurn{"theta {1} deg, turned ends L {2} R {3}",
                             "角度 {1} 度、回した両端 L {2} R {3}"};
inline constexpr Words kTrimming{"trimming box: columns {1}, rows {2}",
                                 "切り取りの枠: 列 {1}、行 {2}"};
inline constexpr Words kNone{"none", "なし"};
inline constexpr Words kArea{"white {1} of ideal {2} = {3} x {4} x {5}",
                             "白 {1} / 理想 {2} = {3} x {4} x {5}"};

// crosswalk-inspect's command line and its own warnings and errors.
inline constexpr Words kWarning{"warning: {1}", "警告: {1}"};
inline constexpr Words kCannotDrawPicture{"{1}: cannot draw the picture: {2}",
                                          "{1}: 図を描けません: {2}"};
inline constexpr Words kOutOfMemory{"out of memory", "メモリーが足りません"};
inline constexpr Words kPanelWidthNeedsNumber{"--panel-width needs a number of pixels",
                                              "--panel-width には画素数が要ります"};
inline constexpr Words kPanelWidthRange{
    "--panel-width must be a whole number of pixels from 100 to 4000, not '{1}'",
    "--panel-width は 100 から 4000 までの整数の画素数でなければなりません ('{1}' ではなく)"};
inline constexpr Words kUnknownOption{"unknown option '{1}'", "知らないオプション '{1}'"};
inline constexpr Words kNoPhotographNamed{"no photograph named \"{1}\" in {2}",
                                          "{2} に \"{1}\" という名前の写真はありません"};
inline constexpr Words kCannotMakeFolder{"{1}: cannot create the folder for the pictures: {2}",
                                         "{1}: 図のフォルダーを作れません: {2}"};
// The font: {1} the places looked in, or the file and why it cannot serve.
inline constexpr Words kNoFont{
    "warning: the pictures' font is in none of {1}; the pictures' text is drawn in a plain font "
    "that shows each non-ASCII character as \"?\"",
    "警告: 図のフォントが {1} のどこにもありません。図の文字は、ASCII 以外の文字を \"?\" と"
    "表示する簡単なフォントで描きます"};
inline constexpr Words kUnusableFont{
    "warning: {1}; the pictures' text is drawn in a plain font that shows each non-ASCII "
    "character as \"?\"",
    "警告: {1}。図の文字は、ASCII 以外の文字を \"?\" と表示する簡単なフォントで描きます"};

}  // namespace cw::picture_messages
