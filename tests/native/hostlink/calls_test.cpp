// The library's asynchronous calls, driven through its C exports as the app's bridge drives them.
#include "native/hostlink/function_ids.h"
#include "native/hostlink/hostlink_abi.h"
#include "native/hostlink/task_pool.h"
#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <mutex>

namespace {

std::mutex g_mu;
std::condition_variable g_cv;
bool g_open = false;
int g_replies = 0;

// The app's inbox, held shut: a reply stays with the thread that posts it until it opens.
bool heldPost(int64_t, const uint8_t*, intptr_t) {
  std::unique_lock lock(g_mu);
  ++g_replies;
  g_cv.notify_all();
  g_cv.wait(lock, [] { return g_open; });
  return true;
}

size_t threadCount() {
  auto tasks = std::filesystem::directory_iterator("/proc/self/task");
  return size_t(std::distance(begin(tasks), end(tasks)));
}

TEST(HostlinkCalls, RunOnABoundedSetOfWorkers) {
  hostlink_store_post(&heldPost);
  const size_t before = threadCount();
  constexpr int calls = 64;
  for (int i = 0; i < calls; ++i) hostlink_call(hostlink::fn::osMajorVersion, 100 + i, hostlink_buffer_new(0), 0, 0);
  {
    std::unique_lock lock(g_mu);
    g_cv.wait(lock, [] { return g_replies >= int(hostlink::callWorkers); });
  }
  // Every worker holds a reply; the other calls wait for one without a thread of their own.
  EXPECT_LE(threadCount(), before + hostlink::callWorkers);
  {
    std::unique_lock lock(g_mu);
    EXPECT_EQ(g_replies, int(hostlink::callWorkers));
    g_open = true;
  }
  g_cv.notify_all();
  std::unique_lock lock(g_mu);
  g_cv.wait(lock, [] { return g_replies == calls; });
}

}  // namespace
