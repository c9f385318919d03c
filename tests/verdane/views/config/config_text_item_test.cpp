// The text rows of the settings: the interface name checked for emptiness as entered, written only
// when the entry differs and stored trimmed; the PAC script falling back to the default when left
// blank.
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/app_settings.h"
#include "verdane/views/config/config_text_item.h"

#include <gtest/gtest.h>

namespace ks::views {
namespace {

const AppLocalizations& en() { return appLocalizationsFor(l10n::Language::en); }

TEST(InterfaceName, RefusedOnlyWhenNothingIsEnteredAndWrittenWhenTheEntryDiffers) {
  const auto item = interfaceNameItem();
  EXPECT_EQ(item->maxLength, std::optional<int>(64));
  struct Case {
    const char* typed;
    const char* current;
    std::optional<QString> issue, written;
  } cases[] = {
      {" eth0 ", "", std::nullopt, QStringLiteral(" eth0 ")},
      {"eth0", "eth0", std::nullopt, std::nullopt},
      {"", "eth0", QStringLiteral("Interface name cannot be empty"), std::nullopt},
      // Spaces alone are an entry: the writer stores them trimmed, an empty name.
      {"   ", "eth0", std::nullopt, QStringLiteral("   ")},
      {"wlan 0", "eth0", std::nullopt, QStringLiteral("wlan 0")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(item->issueOf(en(), QString::fromUtf8(c.typed)), c.issue) << c.typed;
    EXPECT_EQ(item->writtenFor(en(), QString::fromUtf8(c.typed), QString::fromUtf8(c.current)), c.written) << c.typed;
  }
}

TEST(ConfigText, AllowedEmptyTextAndTheValidatorDecideTheRest) {
  ConfigTextItem item;
  item.title = [](const AppLocalizations& l) { return l.name(); };
  item.allowEmpty = true;
  item.validator = [](const QString& text, const AppLocalizations&) -> std::optional<QString> {
    if (text.contains(QLatin1Char('/'))) return QStringLiteral("no slashes");
    return std::nullopt;
  };
  EXPECT_EQ(item.issueOf(en(), QString()), std::nullopt);
  EXPECT_EQ(item.writtenFor(en(), QString(), QStringLiteral("old")), std::optional<QString>(QString()));
  EXPECT_EQ(item.issueOf(en(), QStringLiteral("a/b")), std::optional<QString>(QStringLiteral("no slashes")));
  EXPECT_EQ(item.writtenFor(en(), QStringLiteral("a/b"), QStringLiteral("old")), std::nullopt);
  // Without a normaliser the text is taken as typed, spaces included.
  EXPECT_EQ(item.writtenFor(en(), QStringLiteral(" x "), QStringLiteral("x")), std::optional<QString>(QStringLiteral(" x ")));
}

TEST(PacScript, ABlankScriptStoresTheDefault) {
  EXPECT_EQ(pacScriptToStore(QString()), defaultPacScript());
  EXPECT_EQ(pacScriptToStore(QStringLiteral("  \n\t ")), defaultPacScript());
  const QString own = QStringLiteral("function FindProxyForURL(url, host) { return \"DIRECT\"; }\n");
  EXPECT_EQ(pacScriptToStore(own), own);
  EXPECT_TRUE(defaultPacScript().startsWith(QStringLiteral("function FindProxyForURL(url, host) {\n")));
  EXPECT_TRUE(defaultPacScript().contains(QStringLiteral("PROXY 127.0.0.1:%mixed-port%; SOCKS5 127.0.0.1:%mixed-port%; DIRECT")));
}

}  // namespace
}  // namespace ks::views
