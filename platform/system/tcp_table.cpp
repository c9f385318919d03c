#include "platform/system/tcp_table.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace ks::sys {
namespace {
constexpr uint32_t kInsufficientBuffer = 122;
constexpr int kMaxCalls = 5;

uint16_t portOf(uint32_t field) {
  // Network byte order in the low 16 bits.
  const auto* b = reinterpret_cast<const uint8_t*>(&field);
  return static_cast<uint16_t>((b[0] << 8) | b[1]);
}
}  // namespace

Result<std::vector<uint32_t>> fetchGrowingTable(const TableCall& call) {
  std::vector<uint32_t> buffer;
  uint32_t size = 0;
  for (int calls = 0; calls < kMaxCalls; ++calls) {
    uint32_t rc = call(buffer.empty() ? nullptr : buffer.data(), &size);
    if (rc == 0) return buffer;
    if (rc != kInsufficientBuffer) return Error::os(static_cast<int>(rc));
    buffer.assign((size + 3) / 4, 0u);
    size = static_cast<uint32_t>(buffer.size() * 4);
  }
  return Error("the TCP table kept growing");
}

Result<std::vector<TcpOwnerRow>> parseOwnerPidTable(const std::vector<uint32_t>& words) {
  if (words.empty()) return std::vector<TcpOwnerRow>{};
  const uint64_t count = words[0];
  if (1 + count * 6 > words.size()) return Error("the TCP table is truncated");
  std::vector<TcpOwnerRow> rows;
  rows.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    const uint32_t* r = &words[1 + i * 6];
    rows.push_back(TcpOwnerRow{r[5], r[1], portOf(r[2]), r[3], portOf(r[4])});
  }
  return rows;
}

std::optional<uint32_t> findOwnerInRows(const std::vector<TcpOwnerRow>& rows, uint32_t localAddr, uint16_t localPort,
                                        uint32_t remoteAddr, uint16_t remotePort) {
  for (const auto& r : rows)
    if (r.localAddr == localAddr && r.localPort == localPort && r.remoteAddr == remoteAddr && r.remotePort == remotePort)
      return r.pid;
  return std::nullopt;
}

#ifndef _WIN32
bool parseProcNetTcpLine(const char* line, ProcTcpRow* row) {
    unsigned sl;
    unsigned la, lp, ra, rp, st;
    unsigned long long inode = 0;
    char rest[8];
    // sl local rem st tx:rx tr:tm retrnsmt uid timeout inode
    unsigned txq, rxq, tr, tm, retr, uid, timeout;
    int n = std::sscanf(line, " %u: %8X:%4X %8X:%4X %2X %8X:%8X %2X:%8X %8X %u %u %llu%1s", &sl,
                        &la, &lp, &ra, &rp, &st, &txq, &rxq, &tr, &tm, &retr, &uid, &timeout, &inode, rest);
    if (n < 14) return false;
    // The kernel prints the stored 32-bit address as a native integer, so the parsed value
    // equals the address as stored; ports are printed in host order.
    *row = ProcTcpRow{la, static_cast<uint16_t>(lp), ra, static_cast<uint16_t>(rp), inode};
    return true;
}

std::vector<ProcTcpRow> parseProcNetTcp(const std::string& text) {
  std::vector<ProcTcpRow> rows;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);  // header
  ProcTcpRow row;
  while (std::getline(in, line))
    if (parseProcNetTcpLine(line.c_str(), &row)) rows.push_back(row);
  return rows;
}
#endif

}  // namespace ks::sys
