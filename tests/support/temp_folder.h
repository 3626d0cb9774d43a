// A fresh temporary folder for a test, removed afterwards, small file
// helpers, and the path of the probe program; paths are UTF-8 on every
// platform.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace cw::test {

inline std::filesystem::path U8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

// The path of the tests' second program, platform_probe (probe.cpp).
inline std::string ProbePath() { return CW_PLATFORM_PROBE; }

class TempFolder {
 public:
  TempFolder() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("cw-platform-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The UTF-8 path of `name` in the folder (the folder itself when empty).
  std::string operator/(const std::string& name) const {
    return Utf8Of(name.empty() ? path_ : path_ / U8(name));
  }
  std::string str() const { return Utf8Of(path_); }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path_ / U8(name), std::ios::binary);
    out << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ / U8(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path path_;
};

}  // namespace cw::test
