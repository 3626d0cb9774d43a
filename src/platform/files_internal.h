// What the two systems' file reading shares. Internal to platform/.
#pragma once

#include "platform/files.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cw::platform {

// What the system opened (a descriptor, a handle), closed with `close` when
// this goes out of scope unless it is `invalid` (the open failed).
template <typename T, typename Close>
class Owned {
 public:
  Owned(T value, T invalid, Close close) : value_(value), invalid_(invalid), close_(close) {}
  ~Owned() {
    if (value_ != invalid_) close_(value_);
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  T get() const { return value_; }

 private:
  T value_;
  T invalid_;
  Close close_;
};

// Reads up to `n` bytes of an open file into `into`: the count read, 0 at
// the end of the file, or -1 with the system's words in *error.
using ReadSome = std::function<std::int64_t(std::uint8_t* into, std::size_t n, std::string* error)>;

// Reads an open regular file whose size the system gave as `size` into
// *bytes, refusing it (kTooLarge) when it is larger than `limit` bytes or
// grows past it while being read. False with *problem set.
bool ReadWithin(std::uint64_t size, std::uint64_t limit, const ReadSome& read,
                std::vector<std::uint8_t>* bytes, FileProblem* problem);

}  // namespace cw::platform
