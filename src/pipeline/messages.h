// The measuring's messages about one photograph, English and Japanese side
// by side.
#pragma once

#include "lang/words.h"

namespace cw::pipeline_messages {

// A warning about a file: {1} the file, {2} what is wrong.
inline constexpr Words kWarning{"warning: {1}: {2}", "警告: {1}: {2}"};
// A photograph that gets the ERROR line: {1} the file, {2} what, {3} why.
inline constexpr Words kPhotoWarning{"warning: {1}: {2} ({3}); its line says ERROR",
                                     "警告: {1}: {2} ({3})。この写真の行は ERROR になります"};
inline constexpr Words kCannotBeRead{"cannot be read", "読めません"};
inline constexpr Words kCannotBeMeasured{"cannot be measured", "測れません"};
inline constexpr Words kCannotBeDecoded{"cannot be decoded as an image",
                                        "画像として読み取れません"};
inline constexpr Words kNoMemory{"not enough memory to measure it",
                                 "測るためのメモリーが足りません"};
inline constexpr Words kOpenCvFailed{"OpenCV could not process its image in {1}",
                                     "OpenCV がこの画像を {1} で処理できませんでした"};
inline constexpr Words kAMeasuringStep{"a measuring step", "測定の途中"};
// A failure that ends the run at a photograph: {1} the file, {2} why.
inline constexpr Words kEndsTheRun{"{1}: cannot be measured: {2}", "{1}: 測れません: {2}"};
inline constexpr Words kNoTemplate{
    "no template to match the photographs against: the template folder holds no .JPG file",
    "写真と照合するテンプレートがありません: テンプレートのフォルダーに .JPG ファイルがありません"};

}  // namespace cw::pipeline_messages
