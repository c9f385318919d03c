// The process's resident memory: present, it follows memory the process touches, and the heap's
// free pages go back to the system when asked.
#include "platform/system/process_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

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

#if defined(__GLIBC__)
// Small blocks freed in the middle of the heap stay resident (nothing above them lets the heap
// shrink) until they are handed back; below the asked amount nothing is done.
TEST(ProcessMemory, FreedHeapPagesGoBackOnlyAboveTheAskedAmount) {
  constexpr int kBlocks = 120000;
  constexpr size_t kBlock = 512;
  std::vector<char*> blocks;
  blocks.reserve(kBlocks);
  for (int i = 0; i < kBlocks; ++i) {
    blocks.push_back(static_cast<char*>(std::malloc(kBlock)));
    std::memset(blocks.back(), 1, kBlock);
  }
  char* above = static_cast<char*>(std::malloc(kBlock));  // keeps the heap from shrinking by itself
  std::memset(above, 1, kBlock);
  for (char* b : blocks) std::free(b);
  const int64_t held = *currentResidentBytes();
  EXPECT_FALSE(releaseFreeHeapMemory(int64_t(1) << 40));
  EXPECT_GT(*currentResidentBytes(), held - (8 << 20)) << "gave pages back below the asked amount";
  EXPECT_TRUE(releaseFreeHeapMemory(1 << 20));
  EXPECT_LT(*currentResidentBytes(), held - (30 << 20)) << "the freed pages stayed resident";
  std::free(above);
}
#endif

}  // namespace
}  // namespace ks::sys
