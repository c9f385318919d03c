// The process's resident memory: present, and it follows memory the process touches.
#include "platform/system/process_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace ks::sys {
namespace {

TEST(ProcessMemory, ResidentBytesGrowWithTouchedMemory) {
  const std::optional<int64_t> before = currentResidentBytes();
  ASSERT_TRUE(before.has_value());
  EXPECT_GT(*before, 1 << 20);
  constexpr size_t kSize = 64u << 20;
  std::unique_ptr<char[]> block(new char[kSize]);
  std::memset(block.get(), 1, kSize);
  const std::optional<int64_t> after = currentResidentBytes();
  ASSERT_TRUE(after.has_value());
  EXPECT_GT(*after - *before, int64_t(kSize / 2)) << int(block[kSize - 1]);
}

}  // namespace
}  // namespace ks::sys
