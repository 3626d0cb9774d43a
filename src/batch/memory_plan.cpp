#include "batch/memory_plan.h"
#include "batch/messages.h"

#include "decode/decode.h"

namespace cw {

std::string FormatGigabytes(std::uint64_t bytes) {
  const std::uint64_t tenths = (bytes + 50'000'000) / 100'000'000;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::uint64_t TracedPhotoBytes(ImageSize photo, std::uint64_t file_bytes) {
  const std::uint64_t pixels =
      static_cast<std::uint64_t>(photo.width) * static_cast<std::uint64_t>(photo.height);
  return 13 * pixels + file_bytes;
}

PhotoMemory PlanPhotoMemory(const NamedImage& photo, const std::vector<ImageSize>& template_sizes,
                            std::uint64_t ceiling, bool traced, const DrawingBytes& drawing) {
  PhotoMemory memory;
  if (!photo.read_error.empty() || !photo.image.empty()) return memory;
  const ImageHeader header = ReadImageHeader(photo.bytes);
  ImageSize size{4032, 3024};
  if (header.size_known) {
    const std::int64_t w = header.width;
    const std::int64_t h = header.height;
    // Beyond what the decoder takes it refuses the file itself, at once.
    if (w > kMaxImageSide || h > kMaxImageSide || w * h > kMaxImagePixels) return memory;
    size = {header.width, header.height};
  }
  memory.base_bytes = PhotoBaseBytes(size, photo.bytes.size());
  memory.match_bytes = LargestMatchBytes(size, template_sizes);
  if (traced) {
    // The trace grows while the photograph is measured and is held, with
    // the picture drawn from it, until its commit.
    memory.kept_bytes = TracedPhotoBytes(size, photo.bytes.size()) + (drawing ? drawing(size) : 0);
    memory.base_bytes = std::max(memory.base_bytes, memory.kept_bytes);
  }
  const std::uint64_t need = memory.base_bytes + memory.match_bytes;
  if (header.size_known && need > ceiling) {
    memory.refusal = Say(batch_messages::kTooMuchMemory,
                         {std::to_string(size.width), std::to_string(size.height),
                          FormatGigabytes(need), FormatGigabytes(ceiling)});
    memory.base_bytes = 0;
    memory.match_bytes = 0;
    memory.kept_bytes = 0;
  }
  return memory;
}

bool RetryAlone(const PhotoOutcome& outcome, bool was_alone, bool had_company) {
  return outcome.out_of_memory && !was_alone && had_company;
}

}  // namespace cw
