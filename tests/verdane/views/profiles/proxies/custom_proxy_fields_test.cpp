// What the proxy editor shows and remembers: the input limits of the fields, which options are
// shown for a stored proxy, and which shown options are remembered as empty on save.
#include "verdane/providers/import_custom.h"
#include "verdane/views/profiles/proxies/custom_proxy_editor.h"

#include <gtest/gtest.h>

namespace ks::views {
namespace {

using F = ProxyField;

TEST(CustomProxyFields, InputLimits) {
  const std::vector<std::pair<F, int>> cases{{F::username, 128}, {F::interfaceName, 64}, {F::alpn, 64},      {F::allowedIps, 64},
                                             {F::dns, 2048},      {F::wsPath, 2048},       {F::pluginPath, 2048}, {F::alterId, 10},
                                             {F::mtu, 10},        {F::password, 512},      {F::sni, 512},       {F::wsHeaders, 512}};
  for (const auto& [field, limit] : cases) EXPECT_EQ(proxyFieldMaxLength(field), limit) << enumName(field).toStdString();
}

TEST(CustomProxyFields, ShownOptionsAndTheEmptyOnesRemembered) {
  CustomProxy p;
  p.id = 7;
  p.definition = Json{{"name", "v"}, {"type", "vless"}, {"server", "a"}, {"port", 1}, {"uuid", "u"}, {"network", "ws"}, {"ws-opts", {{"path", "/x"}}}};
  p.emptyOptions = {F::sni, F::servername, F::tfo};
  // Offered options with a value, and those remembered as empty; never one the type stopped offering.
  const QList<F> shown = shownFieldsOf(p);
  EXPECT_TRUE(shown.contains(F::network));
  EXPECT_TRUE(shown.contains(F::wsPath));
  EXPECT_TRUE(shown.contains(F::servername));
  EXPECT_TRUE(shown.contains(F::tfo));
  EXPECT_FALSE(shown.contains(F::sni));  // not an option of vless
  EXPECT_FALSE(shown.contains(F::wsHost));

  // On save: shown, without a value and never filled.
  CustomProxy edited = p.withField(F::tfo, Json(true));
  const CustomProxy saved = withShownOptions(edited, shown, {F::servername, F::tfo, F::wsHost});
  EXPECT_EQ(std::vector<F>(saved.emptyOptions.begin(), saved.emptyOptions.end()), std::vector<F>{F::servername});
  EXPECT_EQ(saved.definition, edited.definition);
  EXPECT_EQ(saved.id, 7);
}

// A link's proxy takes the edited proxy's name only when the link names nothing; a name of
// blanks goes through the import naming, which falls back to the server.
TEST(CustomProxyFromLink, OnlyANamelessLinkTakesTheCurrentName) {
  struct Case {
    const char* what;
    Json definition;
    QString current;
    bool takesCurrent;
    QString imported;  // the name the import naming gives otherwise
  } cases[] = {
      {"no name", Json{{"type", "ss"}, {"server", "s.example"}}, "HK", true, ""},
      {"an empty name", Json{{"name", ""}, {"type", "ss"}, {"server", "s.example"}}, "HK", true, ""},
      {"blanks only", Json{{"name", "   "}, {"type", "ss"}, {"server", "s.example"}}, "HK", false, "s.example"},
      {"a name of its own", Json{{"name", " Tokyo "}, {"type", "ss"}, {"server", "s.example"}}, "HK", false, "Tokyo"},
      {"no current name", Json{{"type", "ss"}, {"server", "s.example"}}, "", false, "s.example"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(linkTakesCurrentName(c.definition, c.current), c.takesCurrent);
    if (c.takesCurrent) continue;
    const QList<CustomProxy> named = importedCustomProxies({c.definition}, {}, {});
    ASSERT_EQ(named.size(), 1);
    EXPECT_EQ(named.front().name(), c.imported);
  }
}

}  // namespace
}  // namespace ks::views
