#include "test_support.h"
#include "tests/support/log_capture.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/common/yaml/yaml.h"
#include "verdane/core/controller.h"
#include "verdane/core/core_provider.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <deque>
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::core;

namespace {

// Answers calls from a script (a JSON result, or an error to throw) and records what was sent.
class ScriptedHandler : public CoreHandlerInterface {
 public:
  struct Sent {
    CoreMethod method;
    Json arguments;
    std::optional<std::chrono::milliseconds> timeout;
    bool withModel;
  };
  struct Answer {
    Json result;
    std::optional<CoreMethodException> error;
  };
  std::deque<Answer> answers;
  QList<Sent> sent;

  void answer(Json result) { answers.push_back({std::move(result), std::nullopt}); }
  void refuse(const QString& code, const QString& message) {
    answers.push_back({nullptr, CoreMethodException(code, message)});
  }

  QCoro::Task<CoreValue> invokeMethod(CoreMethod method, Json arguments, std::optional<std::chrono::milliseconds> timeout,
                                      CoreResultModel model) override {
    sent.append(Sent{method, arguments, timeout, bool(model)});
    if (answers.empty()) throw StateError(QStringLiteral("unscripted call ") + wireName(method));
    Answer a = answers.front();
    answers.pop_front();
    if (a.error) throw *a.error;
    CoreValue v;
    v.json = a.result;
    // As the client does: the model sees every result, none included, and a model that throws
    // loses the frame, so the call would only end by its time-out.
    if (model) {
      try {
        v.modelled = model(v.json);
      } catch (...) {
        throw StateError(QStringLiteral("the frame was dropped"));
      }
      v.hasModel = true;
    }
    co_return v;
  }
};

class HandlerOps : public ::testing::Test {
 protected:
  void SetUp() override { kstest::app(); }
  ScriptedHandler core;
};

TEST_F(HandlerOps, MitmQueryArgumentsAndPage) {
  struct Case {
    std::optional<int64_t> before, since;
    int64_t limit;
    const char* sent;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, 64, R"({"limit":64})"},
      {std::nullopt, 7, 64, R"({"since":7,"limit":64})"},
      {12, 7, 64, R"({"before":12,"since":7,"limit":64})"},
      {0, std::nullopt, 1, R"({"before":0,"limit":1})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    core.answer(Json::parse(R"({"version": 3, "exchanges": [{"id": 1, "start": "2024-05-01T10:20:30Z"}]})"));
    const auto page = kstest::syncWait(core.queryMitmExchanges(c.before, c.since, c.limit));
    EXPECT_EQ(page.version, 3);
    ASSERT_EQ(page.exchanges.size(), 1);
    EXPECT_EQ(core.sent.last().method, CoreMethod::mitmQuery);
    EXPECT_EQ(core.sent.last().arguments.dump(), c.sent);
  }
  core.answer(nullptr);
  try {
    kstest::syncWait(core.queryMitmExchanges(std::nullopt, std::nullopt, 64));
    FAIL();
  } catch (const CoreMethodException& e) {
    EXPECT_EQ(e.code(), "empty_result");
    EXPECT_EQ(e.message(), "Core answered mitm.query with nothing");
  }
}

TEST_F(HandlerOps, MitmExchangeAndBodyAreFinds) {
  core.answer(nullptr);
  EXPECT_FALSE(kstest::syncWait(core.getMitmExchange(5)).has_value());
  EXPECT_EQ(core.sent.last().arguments.dump(), R"({"id":5})");
  core.answer(Json::parse(R"({"id": 5, "start": "2024-05-01T10:20:30Z", "status": 204})"));
  const auto x = kstest::syncWait(core.getMitmExchange(5));
  ASSERT_TRUE(x.has_value());
  EXPECT_EQ(x->status, 204);
  core.answer(Json::parse(R"([1])"));
  EXPECT_THROW(kstest::syncWait(core.getMitmExchange(5)), FormatError);
  core.answer(Json::parse(R"({"id": 5})"));
  EXPECT_THROW(kstest::syncWait(core.getMitmExchange(5)), FormatError);

  core.answer(nullptr);
  EXPECT_FALSE(kstest::syncWait(core.getMitmBody(5, true)).has_value());
  EXPECT_EQ(core.sent.last().method, CoreMethod::mitmBody);
  EXPECT_EQ(core.sent.last().arguments.dump(), R"({"id":5,"response":true})");
  core.answer(Json::parse(R"({"data": "aGk=", "encoding": "br"})"));
  const auto body = kstest::syncWait(core.getMitmBody(5, false));
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(*body, (MitmBody{"aGk=", false, "br"}));
  EXPECT_EQ(core.sent.last().arguments.dump(), R"({"id":5,"response":false})");
}

TEST_F(HandlerOps, CompileRuleSet) {
  struct Case {
    const char* reply;
    bool ok;
    RuleProviderBehavior behavior;
    RuleProviderFormat format;
  };
  const Case cases[] = {
      {R"({"behavior": "domain", "format": "mrs"})", true, RuleProviderBehavior::domain, RuleProviderFormat::mrs},
      {R"({"behavior": "classical", "format": "text", "extra": 1})", true, RuleProviderBehavior::classical,
       RuleProviderFormat::text},
      {R"({"behavior": "ipcidr", "format": "MRS"})", false, {}, {}},
      {R"({"behavior": "Domain", "format": "yaml"})", false, {}, {}},
      {R"({"format": "yaml"})", false, {}, {}},
      {R"({"behavior": "domain", "format": 2})", false, {}, {}},
      {R"(["domain", "yaml"])", false, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    core.answer(Json::parse(c.reply));
    if (!c.ok) {
      EXPECT_THROW(kstest::syncWait(core.compileRuleSet("ads")), FormatError);
      continue;
    }
    const auto r = kstest::syncWait(core.compileRuleSet("ads"));
    EXPECT_EQ(r.behavior, c.behavior);
    EXPECT_EQ(r.format, c.format);
  }
  EXPECT_EQ(core.sent.first().arguments.dump(), R"({"name":"ads","url":""})");
  core.answer(Json::parse(R"({"behavior": "domain", "format": "yaml"})"));
  kstest::syncWait(core.compileRuleSet("ads", "https://example.com/a.list"));
  EXPECT_EQ(core.sent.last().arguments.dump(), R"({"name":"ads","url":"https://example.com/a.list"})");
}

TEST_F(HandlerOps, RulesAndConnectionsGoThroughTheModel) {
  core.answer(Json::parse(R"({"rules": [{"type": "DOMAIN", "payload": "a.com"}, {"type": "MATCH", "payload": ""}]})"));
  const RuleTable table = kstest::syncWait(core.getRules());
  EXPECT_TRUE(core.sent.last().withModel);
  EXPECT_EQ(core.sent.last().method, CoreMethod::ruleList);
  EXPECT_EQ(table.size(), 2);
  EXPECT_TRUE(table.holds(0, "DOMAIN", "a.com"));
  core.answer(nullptr);
  EXPECT_THROW(kstest::syncWait(core.getRules()), CoreMethodException);
  core.answer(Json::parse(R"({"rules": {}})"));
  EXPECT_THROW(kstest::syncWait(core.getRules()), FormatError);

  core.answer(nullptr);
  EXPECT_THROW(kstest::syncWait(core.getConnections()), CoreMethodException);
  EXPECT_TRUE(core.sent.last().withModel) << "through getConnectionsWith";
  core.answer(nullptr);
  EXPECT_THROW(kstest::syncWait(core.getConnectionsWith<int>([](const QList<TrackerInfo>& l) { return int(l.size()); })),
               CoreMethodException);
  core.answer(Json::parse(R"({"connections": []})"));
  const int n = kstest::syncWait(core.getConnectionsWith<int>([](const QList<TrackerInfo>& list) { return int(list.size()) + 100; }));
  EXPECT_TRUE(core.sent.last().withModel);
  EXPECT_EQ(n, 100);
}

// Whole-profile answers are plain queries: no result model, none fails with "empty_result", and an
// answer that is not an object is a type error.
TEST_F(HandlerOps, WholeProfileAnswersAreReadWithoutAModel) {
  struct Case {
    const char* name;
    CoreMethod method;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"readConfig", CoreMethod::configRead, [this] { kstest::syncWait(core.readConfig("/p.yaml")); }},
      {"getProfileBase", CoreMethod::profileBase, [this] { kstest::syncWait(core.getProfileBase("/p.yaml")); }},
      {"getProxies", CoreMethod::proxyList, [this] { kstest::syncWait(core.getProxies()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core.answer(nullptr);
    try {
      c.call();
      FAIL();
    } catch (const CoreMethodException& e) {
      EXPECT_EQ(e.code(), "empty_result");
    }
    EXPECT_FALSE(core.sent.last().withModel);
    EXPECT_EQ(core.sent.last().method, c.method);
    for (const char* wrong : {"[]", "\"text\"", "3"}) {
      core.answer(Json::parse(wrong));
      try {
        c.call();
        FAIL() << wrong;
      } catch (const FormatError& e) {
        EXPECT_TRUE(e.message().startsWith("Expected an object")) << e.message().toStdString();
      }
      EXPECT_FALSE(core.sent.last().withModel);
    }
  }
  core.answer(Json::parse(R"({"mixed-port": 7890})"));
  EXPECT_EQ(kstest::syncWait(core.readConfig("/p.yaml")).value("mixed-port", 0), 7890);
  EXPECT_EQ(core.sent.last().arguments.dump(), R"({"path":"/p.yaml"})");
  core.answer(Json::parse(R"({"proxies": {"a": {"name": "a"}}, "all": ["a"]})"));
  EXPECT_EQ(kstest::syncWait(core.getProxies()).all, QList<QString>{"a"});
  EXPECT_FALSE(core.sent.last().withModel);
}

class ControllerSteps : public HandlerOps {
 protected:
  void SetUp() override {
    HandlerOps::SetUp();
    QByteArray secret;
    for (int i = 0; i < 32; ++i) secret.append(char(i * 5 + 3));
    storage::setCipherSecrets(storage::CipherSecrets::fromBaseSecret(secret, "disk-label1", "xor-label1"));
    storage::appPath().setHomeDirOverride(home.path());
    path = QDir(home.path()).filePath("profile.yaml");
  }
  void writeFile(const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  QTemporaryDir home;
  QString path;
  CoreController controller{core};
};

TEST_F(ControllerSteps, ValidateProfile) {
  struct Case {
    const char* name;
    QByteArray file;
    QString key;
    std::function<void(ScriptedHandler&)> script;
    std::optional<QString> result;
    QList<CoreMethod> methods;
    bool rewritten;
  };
  const QByteArray armoured("-----BEGIN AGE ENCRYPTED FILE-----\nYWdl\n-----END AGE ENCRYPTED FILE-----\n");
  const QList<Case> cases{
      {"valid", "proxies: []\n", "", [](auto& c) { c.answer(nullptr); }, std::nullopt, {CoreMethod::configValidate}, false},
      {"share links become proxies", "vmess://abc\n", "",
       [](auto& c) {
         c.answer("no proxies");
         c.answer(Json::parse(R"([{"name": "a", "type": "ss"}, {"name": "b", "type": "ss"}])"));
         c.answer(nullptr);
       },
       std::nullopt, {CoreMethod::configValidate, CoreMethod::proxyConvert, CoreMethod::configValidate}, true},
      {"conversion refused", "junk\n", "",
       [](auto& c) {
         c.answer("bad config");
         c.refuse("conversion_failed", "cannot");
       },
       QString("bad config"), {CoreMethod::configValidate, CoreMethod::proxyConvert}, false},
      {"conversion empty", "junk\n", "",
       [](auto& c) {
         c.answer("bad config");
         c.answer(Json::array());
       },
       QString("bad config"), {CoreMethod::configValidate, CoreMethod::proxyConvert}, false},
      {"age with key", armoured, "AGE-SECRET-KEY-1X",
       [](auto& c) {
         c.answer("proxies: []\n");
         c.answer(nullptr);
       },
       std::nullopt, {CoreMethod::configDecrypt, CoreMethod::configValidate}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core.sent.clear();
    core.answers.clear();
    writeFile(c.file);
    c.script(core);
    const auto result = kstest::syncWait(controller.validateProfile(path, c.key));
    EXPECT_EQ(result, c.result);
    QList<CoreMethod> methods;
    for (const auto& s : core.sent) methods.append(s.method);
    EXPECT_EQ(methods, c.methods);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray now = f.readAll();
    EXPECT_EQ(now != c.file, c.rewritten);
    if (c.rewritten) {
      const Json config = loadPlainYaml(storage::readDecryptedConfigFile(path));
      if (QByteArray(c.name) == "share links become proxies") {
        ASSERT_TRUE(config["proxies"].is_array());
        EXPECT_EQ(config["proxies"].size(), 2u);
        EXPECT_EQ(config["proxies"][1]["name"], "b");
      }
      EXPECT_EQ(core.sent.first().arguments.dump(),
                c.key.isEmpty() ? QString(R"({"path":"%1"})").arg(path).toStdString()
                                : QString(R"({"path":"%1","age-secret-key":"%2"})").arg(path, c.key).toStdString());
    }
  }
}

// The geo files come from the asset folder, each whole, before "core.init"; a file already
// there is kept whatever its size, and a failure stops the copying and the call.
TEST_F(ControllerSteps, InitCopiesTheMissingGeoFilesBeforeCallingTheCore) {
  struct Case {
    const char* name;
    QStringList present;       // in the data directory before, written empty
    QStringList missingAsset;  // not in the asset folder
    QStringList copied;        // in the data directory after, with the asset's bytes
    bool inits;
  };
  const QStringList all = CoreController::geoFileNames();
  const QList<Case> cases{
      {"fresh", {}, {}, all, true},
      {"an empty file stays", {"GEOIP.dat"}, {}, {"GEOIP.metadb", "GEOSITE.dat", "ASN.mmdb"}, true},
      {"a missing asset", {}, {"GEOSITE.dat"}, {"GEOIP.metadb", "GEOIP.dat"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir data, assets;
    storage::appPath().setHomeDirOverride(data.path());
    for (const auto& n : all) {
      if (c.missingAsset.contains(n)) continue;
      QFile f(QDir(assets.path()).filePath(n));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(QByteArray(5000, n.at(4).toLatin1()) + n.toUtf8());
    }
    for (const auto& n : c.present) {
      QFile f(QDir(data.path()).filePath(n));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    core.sent.clear();
    core.answers.clear();
    core.answer(nullptr);
    CoreController geo(core, {}, assets.path());
    kstest::LogCapture logs(LogLevel::error);
    bool failed = false;
    try {
      kstest::syncWait(geo.init(10));
    } catch (const AppException&) {
      failed = true;
    }
    EXPECT_EQ(failed, !c.inits);
    EXPECT_EQ(logs.has("Failed to initialize geo data: "), !c.inits);
    EXPECT_EQ(core.sent.size(), c.inits ? 1 : 0);
    if (c.inits) {
      EXPECT_EQ(core.sent.first().method, CoreMethod::coreInit);
      EXPECT_EQ(core.sent.first().arguments["home-dir"], data.path().toStdString());
      EXPECT_EQ(core.sent.first().arguments["version"], 10);
    }
    const QDir dir(data.path());
    for (const auto& n : all) {
      SCOPED_TRACE(n.toStdString());
      QFile f(dir.filePath(n));
      if (c.present.contains(n)) {
        EXPECT_EQ(f.size(), 0);
      } else if (c.copied.contains(n)) {
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray(5000, n.at(4).toLatin1()) + n.toUtf8());
      } else {
        EXPECT_FALSE(f.exists());
      }
    }
    // Nothing half-written is left beside them.
    EXPECT_EQ(dir.entryList(QDir::Files).size(), c.present.size() + c.copied.size());
  }
  storage::appPath().setHomeDirOverride(home.path());
}

TEST_F(ControllerSteps, AgeWithoutKeyAndWrongShapes) {
  writeFile("-----BEGIN AGE ENCRYPTED FILE-----\nYWdl\n");
  EXPECT_THROW(kstest::syncWait(controller.validateProfile(path, "")), AgeSecretKeyRequiredException);
  EXPECT_TRUE(core.sent.isEmpty());

  writeFile("junk\n");
  core.answer("bad config");
  core.answer(Json::parse(R"({"not": "a list"})"));
  EXPECT_THROW(kstest::syncWait(controller.validateProfile(path, "")), FormatError);

  EXPECT_THROW(kstest::syncWait(controller.validateProfile(QDir(home.path()).filePath("missing.yaml"), "")), AppException);
}

TEST_F(ControllerSteps, ProfileMatchTarget) {
  struct Case {
    const char* rules;
    std::optional<QString> target;
  };
  const Case cases[] = {
      {R"(["MATCH,Proxy", "MATCH"])", QString("Proxy")},
      {R"(["MATCH,DIRECT"])", QString("DIRECT")},
      {R"([])", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rules);
    Json base = Json::parse(R"({"config": {}, "digest": "d"})");
    base["match-rules"] = Json::parse(c.rules);
    core.answer(base);
    EXPECT_EQ(kstest::syncWait(controller.getProfileMatchTarget(12)), c.target);
    EXPECT_EQ(core.sent.last().method, CoreMethod::profileBase);
    EXPECT_EQ(toQ(core.sent.last().arguments["path"].get<std::string>()), storage::appPath().getProfilePath("12"));
  }
}

TEST_F(ControllerSteps, ProxiesGroupsRunTheRegisteredTask) {
  core.answer(Json::parse(R"({"all": ["G"], "proxies": {"G": {"type": "Selector", "name": "G", "all": []}}})"));
  EXPECT_THROW(kstest::syncWait(controller.getProxiesGroups("http://t", {}, {}, ProxiesSortType::none)), StateError);

  std::optional<ComputeGroupsState> seen;
  CoreController withTask(core, [&seen](ComputeGroupsState state) {
    seen = state;
    return QtConcurrent::run([state] {
      QList<Group> out;
      for (const QString& name : state.proxiesData.all) {
        Group g;
        g.name = name;
        out.append(g);
      }
      return out;
    });
  });
  core.answers.clear();
  core.answer(Json::parse(R"({"all": ["G"], "proxies": {"G": {"type": "Selector", "name": "G", "all": []}}})"));
  OrderedMap<QString, QString> selected;
  selected.insert("G", "a");
  const auto groups = kstest::syncWait(withTask.getProxiesGroups("http://t", {}, selected, ProxiesSortType::delay));
  ASSERT_EQ(groups.size(), 1);
  EXPECT_EQ(groups[0].name, "G");
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->defaultTestUrl, "http://t");
  EXPECT_EQ(seen->sortType, ProxiesSortType::delay);
  EXPECT_EQ(seen->selectedMap.value("G"), "a");
}

TEST_F(HandlerOps, UpdateConfigSendsTheLiveSettings) {
  UpdateParams params;
  params.mixedPort = 7999;
  params.authentication = {"u:p"};
  core.answer(nullptr);
  kstest::syncWait(core.updateConfig(params));
  ASSERT_EQ(core.sent.size(), 1);
  EXPECT_EQ(core.sent[0].method, CoreMethod::configUpdate);
  EXPECT_EQ(core.sent[0].arguments["mixed-port"], 7999);
  EXPECT_EQ(core.sent[0].arguments["authentication"], Json::parse(R"(["u:p"])"));
  EXPECT_FALSE(core.sent[0].timeout.has_value());
}

// The app waits for a probe its own time plus the core's budget for it: the core answers its
// time-out first.
TEST_F(HandlerOps, ProbesWaitTheirBudget) {
  EXPECT_EQ(coreGuardFor(0), std::chrono::milliseconds(5000));
  EXPECT_EQ(coreGuardFor(3000, 6), std::chrono::milliseconds(23000));
  OutboundIpParams ip;
  ip.timeout = 3000;
  ServiceCheckParams services;
  services.timeout = 3000;
  core.answer(Json::object());
  core.answer(Json::object());
  core.answer(Json::array());
  kstest::syncWait(core.checkRoutes({}));
  kstest::syncWait(core.outboundIp(ip));
  kstest::syncWait(core.serviceCheck(services));
  ASSERT_EQ(core.sent.size(), 3);
  EXPECT_EQ(core.sent[0].timeout, std::chrono::milliseconds(25000));
  EXPECT_EQ(core.sent[1].timeout, std::chrono::milliseconds(11000));
  EXPECT_EQ(core.sent[2].timeout, std::chrono::milliseconds(23000));
}

TEST_F(HandlerOps, CoreHandlerProviderIsOverridable) {
  CoreController mine(core);
  sc::Container root;
  auto scope = root.scope({sc::overrideWithValue(coreHandlerProvider, &mine)});
  EXPECT_EQ(scope->read(coreHandlerProvider), &mine);
  EXPECT_EQ(&scope->read(coreHandlerProvider)->handler(), &core);
}

}  // namespace
