// Reading the network: online results, the restore after an outage, Wi-Fi names and the shown
// local address.
#include "verdane/manager/connectivity.h"
#include <gtest/gtest.h>

using namespace ks;
using namespace std::chrono_literals;
using R = ConnectivityResult;

// An empty list reads as offline just like a lone none, and one real result outweighs a none
// beside it, so {none, wifi} is online.
TEST(Connectivity, OnlineIsAnyResultButNone) {
  const std::pair<QList<R>, bool> cases[] = {{{}, false}, {{R::none}, false}, {{R::none, R::wifi}, true}, {{R::other}, true}};
  for (const auto& [results, online] : cases) EXPECT_EQ(connectivityResultsLookOnline(results), online);
}

// A restore needs all the conditions at once. Most of the refusing rows keep a 5 s outage, well
// past the limit, so that the outage length cannot be what blocks them. The first two rows differ
// only in length: 2,000,000 µs passes and 1,500,000 µs does not.
TEST(Connectivity, ARestoreNeedsAnOutageOfTwoSecondsAfterAKnownOfflineReading) {
  struct Case {
    const char* name;
    bool initialized, online;
    std::optional<std::chrono::microseconds> offline;
    std::optional<bool> lastOnline;
    bool restore;
  };
  const Case cases[] = {
      {"back after 2 s", true, true, 2000000us, false, true},
      {"back after 1.5 s", true, true, 1500000us, false, false},
      {"first online event after start", true, true, std::nullopt, std::nullopt, false},
      {"no previous reading", true, true, 5s, std::nullopt, false},
      {"was online already", true, true, 5s, true, false},
      {"still offline", true, false, 5s, false, false},
      {"not initialised", false, true, 5s, false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shouldTriggerNetworkRestore(c.initialized, c.online, c.offline, c.lastOnline), c.restore) << c.name;
}

TEST(Connectivity, TheWatcherCatchesUpOnceAfterAnOutageOfTwoSecondsOnTheClock) {
  rt::TestLoop loop;
  bool initialized = true;
  int restores = 0;
  // Both callbacks capture by reference, so setting initialized to false further down changes what
  // this same watcher is told.
  NetworkRestoreWatcher watcher({[&] { return initialized; }, [&] { ++restores; }});
  const QList<R> online{R::wifi}, offline{R::none};
  watcher.onResults(online);
  EXPECT_EQ(restores, 0) << "the first reading after start never counts";
  watcher.onResults(offline);
  loop.advance(1500);
  watcher.onResults(online);
  EXPECT_EQ(restores, 0) << "an outage of 1.5 s";
  // Two offline readings 1000 ms apart, then 1000 ms more, make 2000 ms. If the second reading
  // restarted the outage, only 1000 ms would count and no restore would follow.
  watcher.onResults(offline);
  loop.advance(1000);
  watcher.onResults(offline);  // still offline: the outage runs from its first reading
  loop.advance(1000);
  watcher.onResults(online);
  EXPECT_EQ(restores, 1) << "an outage of 2 s";
  watcher.onResults(online);
  EXPECT_EQ(restores, 1) << "once per outage";
  initialized = false;
  watcher.onResults(offline);
  loop.advance(5000);
  watcher.onResults(online);
  EXPECT_EQ(restores, 1) << "not before the app is initialised";

  // Starting offline: coming online later is a restore.
  NetworkRestoreWatcher late({[] { return true; }, [&] { ++restores; }});
  // A first reading that is offline does start an outage, unlike a first online one, which has
  // nothing to recover from. The counter is shared with the first watcher, so it goes from 1 to 2.
  late.onResults(offline);
  loop.advance(3000);
  late.onResults(online);
  EXPECT_EQ(restores, 2);
}

TEST(Connectivity, WifiNames) {
  // The short names are the delicate ones: eth0 passes while Ethernet fails, and en0 passes while
  // en1 fails, so a bare prefix test would not satisfy the table.
  const std::pair<const char*, bool> cases[] = {{"Wi-Fi 2", true}, {"wlan0", true}, {"Ethernet", false}, {"eth0", true},
                                                {"en0", true}, {"en1", false}};
  for (const auto& [name, wifi] : cases) EXPECT_EQ((NetworkInterfaceInfo{name, {}}.isWifi()), wifi) << name;
}

TEST(Connectivity, TheShownAddressPrefersWifiThenIPv4) {
  const QHostAddress v4a("192.168.1.20"), v4b("10.0.0.5"), v6("fe80::1");
  struct Case {
    const char* name;
    QList<NetworkInterfaceInfo> interfaces;
    QString shown;
  };
  // The first row lists Wi-Fi second and its IPv6 address first, so input order alone would give
  // the wrong answer twice. A Wi-Fi interface with no address loses its preference, and no address
  // anywhere gives an empty string.
  const Case cases[] = {
      {"Wi-Fi before Ethernet", {{"Ethernet", {v4b}}, {"Wi-Fi", {v6, v4a}}}, "192.168.1.20"},
      {"IPv4 interface first among equals", {{"Ethernet", {v6}}, {"Ethernet 2", {v4b}}}, "10.0.0.5"},
      {"an interface without addresses is skipped", {{"Wi-Fi", {}}, {"Ethernet", {v4b}}}, "10.0.0.5"},
      {"IPv6 only", {{"Ethernet", {v6}}}, "fe80::1"},
      {"nothing", {{"Ethernet", {}}}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(localIpAddressOf(c.interfaces), c.shown) << c.name;
}
