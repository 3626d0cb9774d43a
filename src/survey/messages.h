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

}  // namespace cw::survey_messages
