#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "platform/system/tcp_table.h"

namespace ks::sys {
namespace {

TEST(GrowingTable, SizesTheBufferFromTheAnswerAndGivesUpAfterFiveCalls) {
  struct Case {
    const char* name;
    std::vector<uint32_t> answers;  // one per call; 122 asks for more room
    bool ok;
    int calls;
    std::string error;
  } cases[] = {
      {"second call succeeds", {122, 0}, true, 2, ""},
      {"keeps growing", {122, 122, 122, 122, 122, 0}, false, 5, "the TCP table kept growing"},
      {"grows twice", {122, 122, 0}, true, 3, ""},
      {"other failure", {87}, false, 1, "(os error 87)"},
  };
  for (const auto& c : cases) {
    int calls = 0;
    std::vector<bool> hadBuffer;
    uint32_t need = 10;  // bytes; not a whole number of words
    auto result = fetchGrowingTable([&](void* buf, uint32_t* size) -> uint32_t {
      hadBuffer.push_back(buf != nullptr);
      uint32_t answer = c.answers[calls++];
      if (answer == 122) {
        need += 24;
        *size = need;
      } else if (answer == 0) {
        EXPECT_GE(*size, need);
        auto* words = static_cast<uint32_t*>(buf);
        for (uint32_t i = 0; i < *size / 4; ++i) EXPECT_EQ(words[i], 0u) << "zero-filled";
        words[0] = 0;
      }
      return answer;
    });
    EXPECT_EQ(result.ok(), c.ok) << c.name;
    EXPECT_EQ(calls, c.calls) << c.name;
    ASSERT_FALSE(hadBuffer.empty());
    EXPECT_FALSE(hadBuffer[0]) << "the first call has no buffer: " << c.name;
    if (!c.ok) {
      EXPECT_NE(result.error().message().find(c.error), std::string::npos) << c.name;
    }
  }
}

TEST(OwnerPidTable, ConvertsRowsWithPortsInNetworkOrder) {
  uint32_t loop = htonl(INADDR_LOOPBACK);
  std::vector<uint32_t> words = {2,
                                 5, loop, htons(50123), loop, htons(48480), 4242,
                                 2, 0, htons(48480), 0, 0, 17};
  auto rows = parseOwnerPidTable(words);
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0], (TcpOwnerRow{4242, loop, 50123, loop, 48480}));
  EXPECT_EQ((*rows)[1].pid, 17u);
  EXPECT_FALSE(parseOwnerPidTable({3, 1, 2}).ok()) << "a count beyond the buffer is refused";
}

TEST(ProcNetTcp, ParsesAddressesAsStoredAndPortsInHostOrder) {
  std::string text =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:BD5B 0100007F:1F90 01 00000000:00000000 00:00000000 00000000     0        0 31337 1 "
      "0000000000000000 20 4 30 10 -1\n"
      "   1: 00000000:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 99 1\n";
  auto rows = parseProcNetTcp(text);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].localAddr, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(rows[0].localPort, 0xBD5B);
  EXPECT_EQ(rows[0].remotePort, 8080);
  EXPECT_EQ(rows[0].inode, 31337u);
  EXPECT_EQ(rows[1].remoteAddr, 0u);
}

TEST(TcpOwnerTable, FindsTheOwnerOfARealLoopbackConnection) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  int client = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  sockaddr_in mine{};
  len = sizeof mine;
  getsockname(client, reinterpret_cast<sockaddr*>(&mine), &len);

  auto rows = readTcpOwnerTable();
  ASSERT_TRUE(rows.ok());
  bool found = false;
  for (const auto& r : *rows) {
    if (r.localAddr == mine.sin_addr.s_addr && r.localPort == ntohs(mine.sin_port) &&
        r.remoteAddr == addr.sin_addr.s_addr && r.remotePort == ntohs(addr.sin_port)) {
      EXPECT_EQ(r.pid, static_cast<uint32_t>(getpid()));
      found = true;
    }
  }
  EXPECT_TRUE(found);
  auto owner = findTcpConnectionOwner(mine.sin_addr.s_addr, ntohs(mine.sin_port), addr.sin_addr.s_addr,
                                      ntohs(addr.sin_port));
  ASSERT_TRUE(owner.ok());
  EXPECT_EQ(*owner, std::optional<uint32_t>(getpid()));
  auto none = findTcpConnectionOwner(mine.sin_addr.s_addr, 1, addr.sin_addr.s_addr, ntohs(addr.sin_port));
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, std::nullopt);
  close(client);
  close(listener);
}

}  // namespace
}  // namespace ks::sys
