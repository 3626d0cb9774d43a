// Reading photograph files: the folder listing, the name of a file, reading
// its bytes and decoding them as OpenCV's imread does.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace cw {

// Lists the entries of a folder whose names end in ".JPG" in any letter case
// and do not begin with a dot, in the order the directory listing returns
// them (not sorted). A missing or unlistable folder gives no entries.
std::vector<std::string> ListPhotoFiles(const std::string& folder_path);

// The name of a file: without its folder and without its last extension.
std::string NameOf(const std::string& file_name);

// Reads a whole file into memory. Returns false with the cause in *error
// (a directory, no permission, an I/O error).
bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* error);

// Decodes bytes as imread does with IMREAD_COLOR: the format told by the
// content, the EXIF orientation applied, 8-bit BGR. Empty when the bytes are
// not an image OpenCV can decode.
// Nothing is printed: what the decoders have to say is dropped here.
cv::Mat DecodeBytes(const std::vector<std::uint8_t>& bytes);

// The same, keeping what the decoders said in *messages, one line: why the
// image could not be decoded ("the file is empty", a decoder's complaint, or
// "not an image format OpenCV can decode"), or, for an image that did
// decode, its warnings (a JPEG with corrupt data); empty when there were
// none.
cv::Mat DecodeBytes(const std::vector<std::uint8_t>& bytes, std::string* messages);

}  // namespace cw
