#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include "platform/system/tcp_table.h"

namespace ks::sys {

Result<std::vector<TcpOwnerRow>> readTcpOwnerTable() {
  auto words = fetchGrowingTable([](void* buffer, uint32_t* size) -> uint32_t {
    DWORD s = *size;
    DWORD rc = GetExtendedTcpTable(buffer, &s, FALSE, AF_INET, TCP_TABLE_OWNER_PID_ALL, 0);
    *size = s;
    return rc;
  });
  if (!words) return words.error();
  return parseOwnerPidTable(*words);
}

TcpOwnerLookup findTcpConnectionOwner(uint32_t localAddr, uint16_t localPort, uint32_t remoteAddr,
                                      uint16_t remotePort) {
  auto rows = readTcpOwnerTable();
  if (!rows) return rows.error();
  return findOwnerInRows(*rows, localAddr, localPort, remoteAddr, remotePort);
}

}  // namespace ks::sys
