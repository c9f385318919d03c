#include "test_support.h"
#include "verdane/common/yaml/yaml.h"
#include "verdane/database/daos.h"

using namespace ks;
using namespace ks::db;
using namespace ks::db::test;

// Field texts that a YAML reader would take for a number, null or a truth value when written
// plain stay texts from the editor through the database into the core's configuration.
TEST(StoredProxies, TextsThatLookLikeOtherValuesStayTexts) {
  const char* texts[] = {".inf", "-.Inf", ".nan", "1e400", "0x1F", "0o17", "1_000", "~", "null", "Null", "",
                         "true", "yes", "no", "on", "007", "+1", "1.", "-0", "<<", "... x"};
  TempDb t;
  Database db(t.path());
  QList<CustomProxy> stored;
  int64_t id = 1;
  for (const char* text : texts) {
    CustomProxy p;
    p.id = id++;
    p.definition = Json{{"name", text}, {"type", "ss"}, {"server", text}, {"port", 8388}, {"password", text},
                        {"plugin-opts", {{"mode", text}}}, {"alpn", Json::array({text})}, {text, text}};
    db.customProxiesDao().put(p);
    stored << p;
  }
  const QList<CustomProxy> read = db.customProxiesDao().query();
  ASSERT_EQ(read.size(), stored.size());
  Json proxies = Json::array();
  for (int i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    EXPECT_EQ(read[i].definition, stored[i].definition);
    proxies.push_back(read[i].definition);
  }
  const Json config = Json{{"proxies", proxies}};
  const Json back = loadPlainYaml(writeYamlUtf8(config));
  ASSERT_EQ(back["proxies"].size(), proxies.size());
  for (size_t i = 0; i < proxies.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    EXPECT_EQ(back["proxies"][i], proxies[i]);
    EXPECT_TRUE(back["proxies"][i]["password"].is_string());
  }
}
