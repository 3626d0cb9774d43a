// The batch's messages, English and Japanese side by side.
#pragma once

#include "lang/words.h"

namespace cw::batch_messages {

// {1} the photo folder, {2} why it gives no photograph.
inline constexpr Words kNoPhotograph{
    "warning: {1}: no photograph to measure: {2}; only .JPG files (any letter case) are measured",
    "警告: {1}: 測る写真がありません: {2}。測るのは .JPG ファイル (大文字小文字は問いません) "
    "だけです"};
inline constexpr Words kMissing{"the folder does not exist", "フォルダーがありません"};
inline constexpr Words kNotAFolder{"it is not a folder", "フォルダーではありません"};
inline constexpr Words kUnlistable{"the folder cannot be listed ({1})",
                                   "フォルダーの中を見られません ({1})"};
inline constexpr Words kEmpty{"the folder is empty", "フォルダーは空です"};
// {1} how many, {2} the first names.
inline constexpr Words kSkippedOne{"1 entry skipped ({2})", "1 件を飛ばしました ({2})"};
inline constexpr Words kSkipped{"{1} entries skipped ({2})", "{1} 件を飛ばしました ({2})"};
inline constexpr Words kTooLarge{"larger than 1 GiB, more than any photograph",
                                 "1 GiB を超えています。どの写真よりも大きいファイルです"};

// A photograph whose header claims more than the run could ever give it:
// {1} x {2} its pixels, {3} the gigabytes it would need, {4} the run's.
inline constexpr Words kTooMuchMemory{
    "it claims {1} × {2} pixels; measuring it would need about {3} GB, more than the {4} GB this "
    "run may use",
    "{1} × {2} 画素とあり、測るには約 {3} GB 要りますが、この実行で使えるのは {4} GB までです"};

}  // namespace cw::batch_messages
