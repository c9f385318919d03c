// The IPv4 TCP table with the process that owns each connection.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/error.h"

namespace ks::sys {

struct TcpOwnerRow {
  uint32_t pid = 0;
  uint32_t localAddr = 0;  // network byte order, as stored
  uint16_t localPort = 0;  // host order
  uint32_t remoteAddr = 0;
  uint16_t remotePort = 0;
  bool operator==(const TcpOwnerRow&) const = default;
};

// Reads the whole IPv4 table. Windows: GetExtendedTcpTable (TCP_TABLE_OWNER_PID_ALL).
// POSIX: /proc/net/tcp, with owners found through /proc/<pid>/fd.
Result<std::vector<TcpOwnerRow>> readTcpOwnerTable();

// The owner of the first row whose local end is (localAddr, localPort) and whose remote end is
// (remoteAddr, remotePort): its process id (0 when the row names none), or none without a row.
using TcpOwnerLookup = Result<std::optional<uint32_t>>;
TcpOwnerLookup findTcpConnectionOwner(uint32_t localAddr, uint16_t localPort, uint32_t remoteAddr,
                                      uint16_t remotePort);
std::optional<uint32_t> findOwnerInRows(const std::vector<TcpOwnerRow>& rows, uint32_t localAddr, uint16_t localPort,
                                        uint32_t remoteAddr, uint16_t remotePort);

// The sizing loop around a call that fills a buffer or reports the size it needs (122): at most
// five calls, the first with no buffer; buffers are zero-filled and whole 32-bit words.
// `call(buffer, size in/out)` answers 0, 122 or another system error code.
using TableCall = std::function<uint32_t(void* buffer, uint32_t* size)>;
Result<std::vector<uint32_t>> fetchGrowingTable(const TableCall& call);

// Converts a MIB_TCPTABLE_OWNER_PID image (count, then rows of six 32-bit words).
Result<std::vector<TcpOwnerRow>> parseOwnerPidTable(const std::vector<uint32_t>& words);

#ifndef _WIN32
struct ProcTcpRow {
  uint32_t localAddr = 0;
  uint16_t localPort = 0;
  uint32_t remoteAddr = 0;
  uint16_t remotePort = 0;
  uint64_t inode = 0;
};
// Parses the text of /proc/net/tcp.
std::vector<ProcTcpRow> parseProcNetTcp(const std::string& text);
bool parseProcNetTcpLine(const char* line, ProcTcpRow* row);
#endif

}  // namespace ks::sys
