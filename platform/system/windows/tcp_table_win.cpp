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

}  // namespace ks::sys
