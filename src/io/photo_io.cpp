#include "io/photo_io.h"

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <jpeglib.h>
#include <png.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <streambuf>

// Keeping the decoders quiet.
//
// A photograph that cannot be decoded must give one warning line of ours,
// naming the file, and nothing else on the console. OpenCV's decoders and
// the libraries under them each speak up on their own:
//   - OpenCV's imdecode writes "imdecode_(''): can't read header: ..." to
//     std::cerr when a decoder throws (a bad BMP, PxM, PAM, PFM or EXR);
//   - OpenCV's own log carries the JPEG 2000 decoder's complaints;
//   - libjpeg prints its warnings ("Corrupt JPEG data: ...") with the
//     default output_message, since OpenCV replaces only error_exit;
//   - libpng prints "libpng error: ..." and "libpng warning: ..." with its
//     default handlers, since OpenCV installs none.
// While DecodeBytes runs, each of these is caught into a per-thread buffer
// (the decoding runs on several threads at once) and handed to the caller
// as the cause; everything written outside a decode goes where it always
// went. OpenCV's log is set to silent: the program keeps no log.
//
// libjpeg and libpng are reached by defining jpeg_std_error and
// png_create_read_struct here: the dynamic linker binds OpenCV's calls to
// these definitions, which call the libraries' own functions and then put
// quiet handlers in place.

namespace cw {

namespace {

// Where the decoder messages of this thread go while a decode runs, and a
// line written to std::cerr that has not ended yet.
thread_local std::string* tl_decoder_messages = nullptr;
thread_local std::string tl_cerr_pending;

void NoteDecoderMessage(const char* text) {
  std::string line = text != nullptr ? text : "";
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
    line.pop_back();
  }
  if (line.empty()) return;
  if (!tl_decoder_messages->empty()) *tl_decoder_messages += "; ";
  *tl_decoder_messages += line;
}

// std::cerr's buffer: text written by a thread that is decoding is kept for
// that decode; all other text goes on to standard error unchanged.
class DecoderAwareCerr : public std::streambuf {
 public:
  explicit DecoderAwareCerr(std::streambuf* original) : original_(original) {}

 protected:
  int overflow(int ch) override {
    if (ch == traits_type::eof()) return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (tl_decoder_messages != nullptr) {
      tl_cerr_pending.append(s, static_cast<std::size_t>(n));
      std::size_t nl;
      while ((nl = tl_cerr_pending.find('\n')) != std::string::npos) {
        NoteDecoderMessage(tl_cerr_pending.substr(0, nl).c_str());
        tl_cerr_pending.erase(0, nl + 1);
      }
      return n;
    }
    return original_->sputn(s, n);
  }
  int sync() override { return tl_decoder_messages != nullptr ? 0 : original_->pubsync(); }

 private:
  std::streambuf* original_;
};

void QuietenDecodersOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    // Never destroyed: std::cerr is flushed at exit, after the destructors
    // of this file's statics have run.
    auto* buffer = new DecoderAwareCerr(std::cerr.rdbuf());
    std::cerr.rdbuf(buffer);
  });
}

// Collects the decoder messages of one decode on this thread.
class DecoderMessageScope {
 public:
  explicit DecoderMessageScope(std::string* sink) : previous_(tl_decoder_messages) {
    tl_decoder_messages = sink;
  }
  ~DecoderMessageScope() {
    if (!tl_cerr_pending.empty()) {
      NoteDecoderMessage(tl_cerr_pending.c_str());
      tl_cerr_pending.clear();
    }
    tl_decoder_messages = previous_;
  }
  DecoderMessageScope(const DecoderMessageScope&) = delete;
  DecoderMessageScope& operator=(const DecoderMessageScope&) = delete;

 private:
  std::string* previous_;
};

template <typename Fn>
Fn NextSymbol(const char* name, const char* version) {
  void* fn = ::dlvsym(RTLD_NEXT, name, version);
  if (fn == nullptr) fn = ::dlsym(RTLD_NEXT, name);
  return reinterpret_cast<Fn>(fn);
}

// libjpeg's messages (warnings; errors end in OpenCV's error_exit, which
// calls no output).
void JpegOutputMessage(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  if (tl_decoder_messages != nullptr) {
    NoteDecoderMessage(text);
  } else {
    std::fprintf(stderr, "%s\n", text);
  }
}

void PngError(png_structp png, png_const_charp message) {
  if (tl_decoder_messages != nullptr) {
    NoteDecoderMessage(message);
  } else {
    std::fprintf(stderr, "libpng error: %s\n", message);
  }
  // The handler must not return: jump back to OpenCV's setjmp, as libpng's
  // own handler does after printing.
  using Longjmp = void (*)(png_const_structrp, int);
  static const Longjmp jump = reinterpret_cast<Longjmp>(::dlsym(RTLD_DEFAULT, "png_longjmp"));
  jump(png, 1);
  std::abort();  // not reached
}

void PngWarning(png_structp, png_const_charp message) {
  if (tl_decoder_messages != nullptr) {
    NoteDecoderMessage(message);
  } else {
    std::fprintf(stderr, "libpng warning: %s\n", message);
  }
}

bool EndsWithJpgAnyCase(const std::string& name) {
  if (name.size() < 4) return false;
  static constexpr char kExt[] = ".jpg";
  for (std::size_t i = 0; i < 4; ++i) {
    char c = name[name.size() - 4 + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kExt[i]) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> ListPhotoFiles(const std::string& folder_path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder_path.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;
    if (!EndsWithJpgAnyCase(name)) continue;
    names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

std::string NameOf(const std::string& file_name) {
  std::string base = file_name;
  const auto slash = base.find_last_of('/');
  if (slash != std::string::npos) base = base.substr(slash + 1);
  const auto dot = base.find_last_of('.');
  if (dot != std::string::npos) base = base.substr(0, dot);
  return base;
}

bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      ::close(fd);
      *error = "it is a directory";
      return false;
    }
    if (S_ISREG(st.st_mode) && st.st_size > 0) bytes->reserve(static_cast<std::size_t>(st.st_size));
  }
  std::uint8_t chunk[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd, chunk, sizeof(chunk));
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = std::strerror(errno);
      ::close(fd);
      bytes->clear();
      return false;
    }
    if (n == 0) break;
    bytes->insert(bytes->end(), chunk, chunk + n);
  }
  ::close(fd);
  return true;
}

cv::Mat DecodeBytes(const std::vector<std::uint8_t>& bytes) {
  std::string messages;
  return DecodeBytes(bytes, &messages);
}

cv::Mat DecodeBytes(const std::vector<std::uint8_t>& bytes, std::string* messages) {
  messages->clear();
  if (bytes.empty()) {
    *messages = "the file is empty";
    return cv::Mat();
  }
  QuietenDecodersOnce();
  cv::Mat image;
  {
    const DecoderMessageScope scope(messages);
    try {
      image = cv::imdecode(cv::Mat(1, static_cast<int>(bytes.size()), CV_8U,
                                   const_cast<std::uint8_t*>(bytes.data())),
                           cv::IMREAD_COLOR);
    } catch (const cv::Exception& e) {
      NoteDecoderMessage(e.err.c_str());
      image = cv::Mat();
    }
  }
  if (image.empty() && messages->empty()) *messages = "not an image format OpenCV can decode";
  return image;
}

}  // namespace cw

// The libraries' own entry points, re-bound here (see the top of the file).
extern "C" {

struct jpeg_error_mgr* jpeg_std_error(struct jpeg_error_mgr* err) {
  using Fn = struct jpeg_error_mgr* (*)(struct jpeg_error_mgr*);
  static const Fn real = cw::NextSymbol<Fn>("jpeg_std_error", "LIBJPEG_6.2");
  struct jpeg_error_mgr* result = real(err);
  result->output_message = cw::JpegOutputMessage;
  return result;
}

png_structp png_create_read_struct(png_const_charp user_png_ver, png_voidp error_ptr,
                                   png_error_ptr error_fn, png_error_ptr warn_fn) {
  using Fn = png_structp (*)(png_const_charp, png_voidp, png_error_ptr, png_error_ptr);
  static const Fn real = cw::NextSymbol<Fn>("png_create_read_struct", "PNG16_0");
  // A caller's own handlers stay; the defaults (which print) are replaced.
  return real(user_png_ver, error_ptr, error_fn != nullptr ? error_fn : cw::PngError,
              warn_fn != nullptr ? warn_fn : cw::PngWarning);
}

}  // extern "C"
