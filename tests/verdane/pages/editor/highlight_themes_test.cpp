// The Atom One tables against the CSS files of the pinned highlight.js 11 package, and the
// editor's theme made of them (shared classes, JSON keywords, the scheme's root).
#include "tessel_ui/theme/color_scheme.h"
#include "verdane/pages/editor/editor_page.h"
#include "verdane/pages/editor/highlight_themes.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace ks::pages {
namespace {

// Checks the editor's colour tables in two ways. One test gets the highlight.js package at this
// version into a shared build folder, parses its two Atom One style sheets into the same kind of
// table and compares them class by class in both directions. The other builds themes from small
// schemes and checks where the colours come from, needing no package. An empty package path means
// a skip, unless an error text was set, which means a failure.
constexpr const char* kVersion = "11.12.0";

// The package's folder in the build tree, installed by npm ci from the pinned lock file when the
// highlighting tests have not done it yet (same folder, same lock, same version check).
QString installedPackage(QString* error) {
  const QString dir = QStringLiteral(KS_HLJS_BUILD_DIR);
  const QString package = dir + QStringLiteral("/node_modules/highlight.js");
  QDir().mkpath(dir);
  QLockFile lock(dir + QStringLiteral("/install.lock"));
  // 600000 ms is ten minutes, twice the five that npm may take below, so another process does not
  // treat a running install as abandoned. The lock is released with this object on every return.
  lock.setStaleLockTime(600000);
  if (!lock.lock()) {
    *error = QStringLiteral("cannot lock ") + dir;
    return {};
  }
  // A missing file, broken JSON or another version all fall through to a fresh install. A match
  // returns before npm is looked for, so npm need not exist then.
  QFile installed(package + QStringLiteral("/package.json"));
  if (installed.open(QIODevice::ReadOnly) &&
      QJsonDocument::fromJson(installed.readAll()).object().value("version").toString() == QLatin1String(kVersion))
    return package;
  const QString npm = QStandardPaths::findExecutable(QStringLiteral("npm"));
  // Leaves the error empty, which the test reads as a reason to skip rather than fail.
  if (npm.isEmpty()) return {};
  for (const char* name : {"package.json", "package-lock.json"}) {
    const QString target = dir + u'/' + QString::fromLatin1(name);
    // QFile::copy does not overwrite, so an old copy has to go first or npm would install from an
    // outdated lock file.
    QFile::remove(target);
    QFile::copy(QStringLiteral(KS_HLJS_SOURCE_DIR "/") + QString::fromLatin1(name), target);
  }
  QProcess p;
  p.setWorkingDirectory(dir);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(npm, {"ci", "--no-audit", "--no-fund", "--ignore-scripts"});
  if (!p.waitForFinished(300000) || p.exitCode() != 0) {
    *error = QStringLiteral("npm ci failed: ") + QString::fromUtf8(p.readAll());
    return {};
  }
  return package;
}

// The class rules of a theme's CSS as a table: ".hljs" is "root", ".hljs-title.class_" is
// "title.class_"; selectors inside other selectors are left out, as the tables leave them out.
scrivane::EditorTheme tableOfCss(const QString& css) {
  scrivane::EditorTheme out;
  QString text = css;
  // Comments go first, since one standing before a rule would be captured as part of its selector.
  // The pattern is lazy and spans lines, so each match ends at its own closing mark.
  text.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
  static const QRegularExpression rule(QStringLiteral("([^{}]+)\\{([^}]*)\\}"));
  for (auto it = rule.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    for (QString selector : m.captured(1).split(u',')) {
      selector = selector.trimmed();
      if (selector.contains(u' ') || !selector.startsWith(QLatin1String(".hljs"))) continue;
      // mid(6) drops the six characters of ".hljs-".
      const QString name = selector == QLatin1String(".hljs") ? QStringLiteral("root") : selector.mid(6);
      // A class named in several rules keeps one entry, where later declarations overwrite earlier
      // ones of the same kind.
      tk::TextStyle& s = out[name];
      for (const QString& declaration : m.captured(2).split(u';')) {
        const QString key = declaration.section(u':', 0, 0).trimmed(), value = declaration.section(u':', 1).trimmed();
        // "#102030" loses its first character, is read as hex 102030 and gets full alpha:
        // 0xFF102030.
        if (key == QLatin1String("color")) s.color = tk::Color::fromARGB32(0xFF000000u | value.mid(1).toUInt(nullptr, 16));
        else if (key == QLatin1String("background")) s.backgroundColor = tk::Color::fromARGB32(0xFF000000u | value.mid(1).toUInt(nullptr, 16));
        else if (key == QLatin1String("font-style") && value == QLatin1String("italic")) s.italic = true;
        else if (key == QLatin1String("font-weight") && value == QLatin1String("bold")) s.fontWeight = 700;
        else if (key == QLatin1String("text-decoration") && value == QLatin1String("underline")) s.decoration = tk::TextDecoration::underline;
      }
    }
  }
  return out;
}

// Turns a style into text so that a mismatch prints readably. Unset italic equals false, an unset
// weight reads 0 and an unset colour "-".
std::string describe(const tk::TextStyle& s) {
  auto c = [](const std::optional<tk::Color>& c) { return c ? QString::number(c->toARGB32(), 16).toStdString() : std::string("-"); };
  return "color " + c(s.color) + " background " + c(s.backgroundColor) + " italic " + std::to_string(s.italic.value_or(false)) +
         " weight " + std::to_string(s.fontWeight.value_or(0)) + " underline " + std::to_string(s.decoration.has_value());
}

TEST(HighlightThemes, TheTablesAreThePublishedAtomOneThemes) {
  QString error;
  const QString package = installedPackage(&error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  if (package.isEmpty()) GTEST_SKIP() << "npm is not installed: the pinned highlight.js package cannot be read";
  struct Case {
    const char* file;
    const scrivane::EditorTheme& table;
  } cases[] = {{"atom-one-dark.css", atomOneDarkTheme()}, {"atom-one-light.css", atomOneLightTheme()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    QFile f(package + QStringLiteral("/styles/") + QString::fromLatin1(c.file));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const scrivane::EditorTheme expected = tableOfCss(QString::fromUtf8(f.readAll()));
    // A parse that found next to nothing stops here, before the first loop could pass with nothing
    // to compare.
    ASSERT_GT(expected.size(), 30u);
    for (const auto& [name, style] : expected) {
      auto it = c.table.find(name);
      ASSERT_NE(it, c.table.end()) << name.toStdString();
      EXPECT_EQ(describe(it->second), describe(style)) << name.toStdString();
    }
    for (const auto& [name, style] : c.table) EXPECT_TRUE(expected.count(name)) << "not in the CSS: " << name.toStdString();
  }
}

TEST(HighlightThemes, TheEditorThemeSharesClassesAndTakesTheSchemeRoot) {
  tessel::ColorScheme light, dark;
  dark.brightness = tessel::Brightness::dark;
  for (tessel::ColorScheme* s : {&light, &dark}) {
    // Both schemes get the same two colours, which differ from the published roots, so a matching
    // root must come from the scheme.
    s->onSurface = tk::Color::fromARGB32(0xFF101112);
    s->surface = tk::Color::fromARGB32(0xFFF0F1F2);
  }
  struct Case {
    const char* name;
    const tessel::ColorScheme& scheme;
    Language language;
    const scrivane::EditorTheme& published;
  } cases[] = {{"light yaml", light, Language::yaml, atomOneLightTheme()},
               {"dark json", dark, Language::json, atomOneDarkTheme()},
               {"dark script", dark, Language::javaScript, atomOneDarkTheme()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scrivane::EditorThemePtr t = highlightTheme(c.scheme, c.language);
    auto color = [&](const char* name) { return t->at(QString::fromLatin1(name)).color; };
    auto published = [&](const char* name) { return c.published.at(QString::fromLatin1(name)).color; };
    EXPECT_EQ(t->at("root").color, c.scheme.onSurface);
    EXPECT_EQ(t->at("root").backgroundColor, c.scheme.surface);
    // Each pair is an editor class and the published class whose colour it takes. at() throws for
    // a missing name, so an absent class fails the test too.
    for (auto [cls, of] : {std::pair{"attr", "name"}, {"property", "name"}, {"title.function", "title"}, {"title.class", "title.class_"},
                           {"title.class.inherited", "title.class_"}, {"variable.language", "built_in"}})
      EXPECT_EQ(color(cls), published(of)) << cls;
    // In JSON the editor's keyword class takes the published "literal" colour; the other languages
    // keep the published keyword colour.
    EXPECT_EQ(color("keyword"), published(c.language == Language::json ? "literal" : "keyword"));
    EXPECT_EQ(t->at("comment").italic, true);
  }
}

}  // namespace
}  // namespace ks::pages
