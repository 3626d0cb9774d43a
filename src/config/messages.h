// The configuration's messages, English and Japanese side by side. Every
// one begins with the file's name ({1}); the key and the value keep their
// JSON spelling in both languages.
#pragma once

#include "lang/words.h"

namespace cw::config_messages {

// "{1}: "KEY" must be RULE, found VALUE": {2} the key, {3} the rule, {4}
// the value as the file writes it.
inline constexpr Words kMustBe{"{1}: \"{2}\" must be {3}, found {4}",
                               "{1}: \"{2}\" は{3}でなければなりません (値は {4})"};
inline constexpr Words kANumber{"a number", "数値"};
inline constexpr Words kAWholeNumber{"a whole number written without a fraction or exponent",
                                     "小数点も指数もない整数"};
inline constexpr Words kPositive{"a finite number greater than 0", "0 より大きい有限の数値"};
inline constexpr Words kBelowOne{"below 1", "1 未満"};

inline constexpr Words kNotJson{"{1}: not valid JSON: {2}",
                                "{1}: JSON として正しくありません: {2}"};
inline constexpr Words kTooLargeNumber{"{1}: the value of {2} is too large to be a number",
                                       "{1}: {2} の値が大きすぎて数値になりません"};
inline constexpr Words kTooDeep{
    "{1}: the value of {2} nests arrays or objects more than {3} levels deep",
    "{1}: {2} の値は配列やオブジェクトが {3} 段より深く入れ子になっています"};
inline constexpr Words kDuplicateKey{"{1}: the key {2} is given more than once",
                                     "{1}: キー {2} が 2 回以上あります"};
inline constexpr Words kMissingKey{"{1}: missing key \"{2}\"", "{1}: キー \"{2}\" がありません"};
inline constexpr Words kByteOrderMark{
    "{1}: not valid JSON: the file starts with a byte-order mark; save it without one",
    "{1}: JSON として正しくありません: ファイルがバイト順マーク (BOM) で始まっています。BOM "
    "なしで保存してください"};
inline constexpr Words kForeignEncoding{
    "{1}: the file is saved as {2}; save it as UTF-8 (in Notepad: Save As, Encoding \"UTF-8\")",
    "{1}: ファイルが {2} で保存されています。UTF-8 で保存し直してください (メモ帳: "
    "名前を付けて保存、"
    "文字コード「UTF-8」)"};
inline constexpr Words kNotObject{
    "{1}: the top level must be a JSON object, found {2}",
    "{1}: いちばん外側は JSON オブジェクトでなければなりません ({2} でした)"};
inline constexpr Words kTooLargeFile{"{1}: not a configuration file: larger than 1 MiB",
                                     "{1}: 設定ファイルではありません: 1 MiB を超えています"};
inline constexpr Words kCannotOpen{"{1}: cannot open the configuration file: {2}",
                                   "{1}: 設定ファイルを開けません: {2}"};
inline constexpr Words kCannotRead{"{1}: cannot read the configuration file: {2}",
                                   "{1}: 設定ファイルを読めません: {2}"};
inline constexpr Words kNotRegular{"not a regular file", "通常のファイルではありません"};

}  // namespace cw::config_messages
