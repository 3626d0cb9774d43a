#include "platform/process.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace cw::platform {
namespace {

TEST(Process, CoreCountAndExecutablePath) {
  EXPECT_GE(CoreCount(), 1u);
  EXPECT_TRUE(std::filesystem::exists(test::U8(ExecutablePath())));
}

}  // namespace
}  // namespace cw::platform
