// The survey files' messages (counts.csv, the pictures, the page's files),
// English and Japanese side by side; the survey's own new messages belong
// here too. The page itself shows both languages (Both in page_writer).
#pragma once

#include "lang/words.h"

namespace cw::survey_messages {

// counts.csv: {1} the file, {2} the line's number, {3} why.
inline constexpr Words kCountsLineSkipped{"warning: {1}: line {2} skipped: {3}",
                                          "警告: {1}: {2} 行目を飛ばしました: {3}"};
inline constexpr Words kCountsNotUtf8{"not UTF-8 (save the file as UTF-8)",
                                      "UTF-8 ではありません (UTF-8 で保存してください)"};
inline constexpr Words kCountsNotTwoFields{"not \"name,stripes\"",
                                           "「名前,本数」の形ではありません"};
inline constexpr Words kCountsNotWhole{"the stripe count \"{1}\" is not a whole number",
                                       "本数 \"{1}\" が整数ではありません"};
inline constexpr Words kCountsNoName{"no name", "名前がありません"};

// The files of the survey: {1} the file, {2} the cause.
inline constexpr Words kCannotMakeThumbs{"{1}/: cannot create the folder for the thumbnails: {2}",
                                         "{1}/: 縮小版のフォルダーを作れません: {2}"};
inline constexpr Words kCannotWriteFile{"{1}: cannot write the file: {2}",
                                        "{1}: ファイルを書けません: {2}"};
inline constexpr Words kCannotEncodePicture{"{1}: cannot encode the picture",
                                            "{1}: 図を JPEG にできません"};
inline constexpr Words kCannotWritePicture{"{1}: cannot write the picture: {2}",
                                           "{1}: 図を書けません: {2}"};
inline constexpr Words kCannotMakeThumb{"{1}: cannot make the thumbnail",
                                        "{1}: 縮小版を作れません"};
inline constexpr Words kCannotWriteThumb{"{1}: cannot write the thumbnail: {2}",
                                         "{1}: 縮小版を書けません: {2}"};
inline constexpr Words kCannotReplace{"{1}: cannot replace the file: {2}",
                                      "{1}: ファイルを置き換えられません: {2}"};
inline constexpr Words kFolderHasItsName{"a folder has its name", "同じ名前のフォルダーがあります"};

// The merge of several surveys (crosswalk-merge): {1} a survey's folder
// (ending in "/") or file, then the figures and causes in their order.
inline constexpr Words kNoSurveyFolder{"{1}: no such survey folder",
                                       "{1}: その調査のフォルダーがありません"};
inline constexpr Words kNotSurveyFolder{
    "{1}: not a survey folder (it has no input/crosswalk/)",
    "{1}: 調査のフォルダーではありません (input/crosswalk/ がありません)"};
inline constexpr Words kNoReport{"{1}: incomplete survey: no report ({2}); run crosswalk",
                                 "{1}: 調査が未完成です: 報告がありません ({2})。crosswalk を"
                                 "実行してください"};
inline constexpr Words kReportCut{
    "{1}: incomplete survey: its last line is cut short; run crosswalk again",
    "{1}: 調査が未完成です: 最後の行が途中で切れています。crosswalk をもう一度実行してください"};
inline constexpr Words kReportLines{
    "{1}: incomplete survey: {2} lines for {3} photographs in input/crosswalk/; run crosswalk "
    "again",
    "{1}: 調査が未完成です: input/crosswalk/ の写真 {3} 枚に対して {2} 行です。crosswalk を"
    "もう一度実行してください"};
inline constexpr Words kNoRows{
    "{1}: incomplete survey: no rows ({2}); run crosswalk-inspect",
    "{1}: 調査が未完成です: 行のファイルがありません ({2})。crosswalk-inspect を実行してください"};
inline constexpr Words kRowsRefused{
    "{1}: not a survey's rows file ({2}); run crosswalk-inspect again",
    "{1}: 調査の行のファイルではありません ({2})。crosswalk-inspect をもう一度実行してください"};
inline constexpr Words kRowsNotOneEach{
    "{1}: incomplete survey: {2} rows for {3} photographs in input/crosswalk/, not one each; run "
    "crosswalk-inspect again",
    "{1}: 調査が未完成です: input/crosswalk/ の写真 {3} 枚に対して {2} 行で、1 枚 1 行では"
    "ありません。crosswalk-inspect をもう一度実行してください"};
inline constexpr Words kLineNotRow{
    "{1}: line {2} is not the survey's row for {3}; run crosswalk and crosswalk-inspect again",
    "{1}: {2} 行目が調査の {3} の行ではありません。crosswalk と crosswalk-inspect をもう一度"
    "実行してください"};
inline constexpr Words kOtherValues{
    "{1}: measured with other values than {2} ({3}); --allow-different-values merges them anyway",
    "{1}: {2} と違う値で測られています ({3})。--allow-different-values を付ければそれでも"
    "まとめます"};
// {1} the value's key, {2} this survey's value, {3} the first survey's.
inline constexpr Words kValueDiffers{"{1} {2} here, {3} there", "{1} はこちら {2}、あちら {3}"};
inline constexpr Words kTemplatesDiffer{"the templates differ", "テンプレートが違います"};
inline constexpr Words kOtherEncoding{
    "{1}: a report in another text encoding than {2} ({3}); measure both on machines of one code "
    "page",
    "{1}: {2} と文字コードの違う報告です ({3})。両方を同じコードページの機械で測ってください"};
inline constexpr Words kWithMark{"with a byte-order mark", "BOM 付き"};
inline constexpr Words kWithoutMark{"without a byte-order mark", "BOM なし"};
inline constexpr Words kCannotReadPicture{"warning: {1}: cannot read the picture: {2}",
                                          "警告: {1}: 図を読めません: {2}"};
inline constexpr Words kCannotMakeFolder{"{1}/: cannot create the folder: {2}",
                                         "{1}/: フォルダーを作れません: {2}"};

}  // namespace cw::survey_messages
