// The lookup against the panel stand-in's loopback HTTPS services (its test CA trusted), as the
// run command uses them.
#include "tests/support/qt_loop.h"
#include "tests/support/wait_for.h"
#include "tests/tools/panel_standin/standin_process.h"
#include "verdane/features/inspector/ip_quality_lookup.h"
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::features;
using S = IpQualitySource;

TEST(IpQualityStandin, EveryServiceAnswersAndTheLookupSettlesOnLoopback) {
  kstest::app();
  kstest::PanelStandin panel(QStringLiteral(KS_PANEL_STANDIN_PATH));
  ASSERT_TRUE(panel.ok());
  const QString ip = QStringLiteral("198.51.100.7");
  // One base serves every source here, so the services are told apart by path and query alone. It
  // is HTTPS for geoLookup too.
  const IpQualityHosts hosts = IpQualityHosts::at(panel.httpsOrigin() + QStringLiteral("/probe"));
  for (S source : enumValues<S>()) {
    SCOPED_TRACE(enumName(source).toStdString());
    const auto reply = panel.request("GET", hosts.urlOf(source, ip).toString());
    ASSERT_EQ(reply.status, 200);
    // The address must be the one asked about: the echo reader checks it against the reply, and
    // the proxyDetection reader looks its record up under it.
    const auto answer = readIpQualityReply(source, ip, parseJson(reply.body));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->quality.type, IpType::residential);
    EXPECT_EQ(answer->quality.organization, QStringLiteral("Stand-in Net"));
    EXPECT_EQ(answer->quality.asn, 64496);
  }

  files::NetworkHttpClient client;
  // Needed before the lookup starts, since the panel's certificate comes from its own test CA.
  client.addTrustedRoots(panel.ca());
  rt::Future<IpQuality> result = lookupIpQuality(client, ip, files::CancelToken(), hosts);
  // The replies arrive through the Qt loop, so it has to be pumped before the result can be read.
  ASSERT_TRUE(kstest::pumpUntil([&] { return result.isDone(); }, kstest::kGuardMs));
  EXPECT_EQ(result.get(), (IpQuality{ip, S::addressEcho, IpType::residential, QStringLiteral("Stand-in Net"), 64496, false,
                                       false, false, false}));
}
