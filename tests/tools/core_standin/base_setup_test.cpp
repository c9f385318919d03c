// The stand-in core's stored-profile road, over the real pipe: "profile.base" keeps the proxies,
// groups and rules and answers the rest with the counts; "config.setup" runs that base with the
// app's overlay on top; a file that changed is read again; bad overlays are refused.
#include "hostlink/bridge.h"
#include "tests/support/core_home.h"
#include "tests/tools/core_standin/standin_process.h"
#include "tests/tools/canned_server.h"
#include "tests/verdane/core/test_support.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/core/controller.h"
#include "verdane/core/core_method.h"
#include "verdane/core/core_service.h"
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::core;

namespace {

struct Core : kstest::StandinCoreProcess {
  using StandinCoreProcess::StandinCoreProcess;
  Json call(CoreMethod method, Json args = nullptr) { return kstest::syncWait(service->invokeMethod(method, std::move(args))).json; }
  // The rule lines the core runs, as "TYPE,payload,target".
  QStringList rules() {
    QStringList out;
    const Json table = call(CoreMethod::ruleList);
    for (const auto& r : table["rules"]) {
      QStringList parts{toQ(r["type"].get<std::string>())};
      if (!r["payload"].get<std::string>().empty()) parts << toQ(r["payload"].get<std::string>());
      out << (parts + QStringList{toQ(r["proxy"].get<std::string>())}).join(QLatin1Char(','));
    }
    return out;
  }
};

const char* kProfile =
    "mixed-port: 7001\n"
    "mode: rule\n"
    "dns: {enable: true}\n"
    "proxies:\n"
    "  - {name: a, type: ss, server: 127.0.0.1, port: 1, cipher: aes-128-gcm, password: x}\n"
    "  - {name: b, type: socks5, server: 127.0.0.1, port: 2}\n"
    "proxy-groups:\n"
    "  - {name: Proxy, type: select, proxies: [a, b]}\n"
    "rules:\n  - DOMAIN,base.example,Proxy\n  - MATCH,Proxy\n";

struct Fixture {
  QTemporaryDir home;
  std::unique_ptr<Core> core;
  QString profile;
  Fixture() {
    kstest::app();
    kstest::prepareCoreHome(home.path(), KS_HOSTLINK_PATH);
    core = std::make_unique<Core>(home.path());
    kstest::syncWait(rt::toTask(core->service->start()));
    kstest::syncWait(core->controller->init(11));
    profile = storage::appPath().getProfilePathForId(1);
    storage::writeEncryptedConfigFile(profile, QString::fromLatin1(kProfile));
  }
  ~Fixture() { kstest::syncWait(rt::toTask(core->service->close())); }
  void setup(const QString& overlay) {
    SetupParams p;
    p.base = SetupBase{profile, overlay};
    kstest::syncWait(core->controller->setupConfig(p));
  }
};

QByteArray fileDigest(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex();
}

}  // namespace

TEST(StandinBase, TheBaseKeepsItsListsAndTheOverlayGoesOnTop) {
  Fixture f;
  const ProfileBase base = kstest::syncWait(f.core->controller->getProfileBase(1)).base;
  EXPECT_EQ(base.config.dump(), R"({"mixed-port":7001,"mode":"rule","dns":{"enable":true}})") << "lists stay in the core";
  EXPECT_EQ(base.proxies, 2);
  EXPECT_EQ(base.proxyGroups, 1);
  EXPECT_EQ(base.rules, 2);
  EXPECT_EQ(base.matchRules, QList<QString>{"MATCH,Proxy"});
  EXPECT_EQ(base.digest, fileDigest(f.profile));
  EXPECT_EQ(f.core->call(CoreMethod::profileOutbounds, Json{{"path", toStd(f.profile)}}).dump(),
            R"({"proxies":[{"name":"a","type":"ss"},{"name":"b","type":"socks5"}],)"
            R"("proxy-groups":[{"name":"Proxy","type":"select"}],"rules":["MATCH,Proxy"]})");

  // The overlay's rules run first; its groups and proxies join the base's, a known name replaced.
  f.setup(QStringLiteral("mixed-port: %1\nproxies:\n  - {name: c, type: http, server: 127.0.0.1, port: 3}\n"
                         "proxy-groups:\n  - {name: Proxy, type: select, proxies: [b, c]}\n  - {name: Extra, type: select, proxies: [a]}\n"
                         "rules:\n  - DOMAIN,added.example,DIRECT\n")
              .arg(kstest::freePort()));
  EXPECT_EQ(f.core->rules(), (QStringList{"DOMAIN,added.example,DIRECT", "DOMAIN,base.example,Proxy", "MATCH,Proxy"}));
  const ProxiesData proxies = kstest::syncWait(f.core->service->getProxies());
  for (const char* name : {"a", "b", "c", "Proxy", "Extra"}) EXPECT_TRUE(proxies.proxies.contains(QString::fromLatin1(name))) << name;
  EXPECT_EQ(proxies.proxies.value("Proxy")["all"].dump(), R"(["b","c"])");
  EXPECT_EQ(proxies.proxies.value("Proxy")["now"], "b");

  // The preview renders the same combination.
  const QString preview = kstest::syncWait(f.core->controller->buildProfile(SetupBase{f.profile, "rules:\n  - DOMAIN,p.example,DIRECT\n"}));
  EXPECT_TRUE(preview.contains("DOMAIN,p.example,DIRECT")) << preview.toStdString();
  EXPECT_LT(preview.indexOf("DOMAIN,p.example,DIRECT"), preview.indexOf("DOMAIN,base.example,Proxy"));
  EXPECT_TRUE(preview.contains("aes-128-gcm")) << "the base's proxies are there";

  // A profile file that changed is read again, not served from the parsed copy.
  storage::writeEncryptedConfigFile(f.profile, QString::fromLatin1(kProfile).replace("base.example", "changed.example"));
  f.setup(QString());
  EXPECT_EQ(f.core->rules(), (QStringList{"DOMAIN,changed.example,Proxy", "MATCH,Proxy"}));
}

// The whole file read back, as a profile with a script or a test URL is built from: the core
// answers its rule lines under "rule", and the controller hands them on under "rules".
TEST(StandinBase, AReadConfigurationKeepsItsRules) {
  Fixture f;
  const Json raw = f.core->call(CoreMethod::configRead, Json{{"path", toStd(f.profile)}});
  EXPECT_FALSE(raw.contains("rules"));
  EXPECT_EQ(raw["rule"], Json::array({"DOMAIN,base.example,Proxy", "MATCH,Proxy"}));
  const Json config = kstest::syncWait(f.core->controller->readConfig(1));
  EXPECT_EQ(config["rules"], Json::array({"DOMAIN,base.example,Proxy", "MATCH,Proxy"}));
  EXPECT_FALSE(config.contains("rule"));
  EXPECT_EQ(config["proxies"].size(), 2u);
}

TEST(StandinBase, BadOverlaysAreRefused) {
  Fixture f;
  f.setup(QString());
  struct Case {
    const char* overlay;
    const char* message;
  };
  const Case cases[] = {
      {"rules: [a\n", "overlay is not valid YAML"},
      {"- just\n- a list\n", "overlay is not a mapping"},
      {"rules:\n  - IP-CIDR,999.1.2.3/77,DIRECT\n", "rules[0] [IP-CIDR,999.1.2.3/77,DIRECT] error: invalid CIDR address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.overlay);
    try {
      f.setup(QString::fromLatin1(c.overlay));
      ADD_FAILURE() << "accepted";
    } catch (const CoreMethodException& e) {
      EXPECT_EQ(e.code(), "config_rejected");
      EXPECT_TRUE(e.message().startsWith(QLatin1String(c.message))) << e.message().toStdString();
    }
  }
  // The running configuration is still the last good one.
  EXPECT_EQ(f.core->rules(), (QStringList{"DOMAIN,base.example,Proxy", "MATCH,Proxy"}));
}

// What the app asks when a profile goes (a sign-out, a delete, a clear): the core answers it and
// drops that profile's providers' folder only; a name that is not one plain folder is refused.
TEST(StandinBase, ClearingAProfilesEffectsDropsOnlyItsProvidersFolder) {
  Fixture f;
  for (qint64 id : {qint64(1), qint64(999999)}) storage::appPath().ensureProviderDirs(id);
  const QString kept = storage::appPath().getProviderDirPath(1, QStringLiteral("proxies"));
  const QString gone = QFileInfo(storage::appPath().getProviderDirPath(999999, QStringLiteral("proxies"))).path();
  ASSERT_TRUE(QFileInfo(gone).isDir());
  kstest::syncWait(f.core->controller->handler().clearEffect(999999));
  EXPECT_FALSE(QFileInfo::exists(gone));
  EXPECT_TRUE(QFileInfo(kept).isDir());
  // A profile that left nothing behind is cleared too.
  kstest::syncWait(f.core->controller->handler().clearEffect(42));
  for (const char* name : {"..", "a/b", ""}) {
    EXPECT_ANY_THROW(f.core->call(CoreMethod::profileClearEffect, Json{{"profile-id", 1}, {"directory-name", name}})) << name;
  }
  EXPECT_TRUE(QFileInfo(kept).isDir());
}
