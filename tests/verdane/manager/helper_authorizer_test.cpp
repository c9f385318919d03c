/*
 * Asks one authorizer to authorise the core twice, in English and then in Chinese, and compares
 * the banners it shows with each language's own text. The authorizer gets its parts from a
 * function whose banner callback appends to a list. As it is built while English is loaded, text
 * fixed at that point would show up as a wrong second banner. The loaded language is shared state,
 * so it is set before each round and put back to English at the end.
 */
#include "verdane/manager/helper_authorizer.h"
#include "platform/runtime/runtime.h"
#include "tests/support/log_capture.h"
#include "tests/support/qt_loop.h"
#include "verdane/core/desktop/helper_client.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/l10n.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ks;

namespace {

// The start-up's installer parts, with a helper client whose core manifest is missing: every
// request for the helper ends with the "reinstall" banner, in the language of the moment it shows.
TEST(HelperTunAuthorizer, TheBrokenHelperBannerSpeaksTheLanguageOfTheMomentItShows) {
  kstest::app();
  rt::TestLoop loop;
  kstest::LogCapture logs;
  QTemporaryDir noManifest;
  ASSERT_TRUE(noManifest.isValid());
  core::HelperClient::Options options;
  options.port = [] { return quint16(1); };
  options.helperPath = [] { return QStringLiteral("/nonexistent/KestrovaHelperService"); };
  options.manifestDir = [dir = noManifest.path()] { return dir; };
  auto client = std::make_shared<core::HelperClient>(options);
  QStringList banners;
  loadAppLocalizations(AppLocale(QStringLiteral("en")));
  HelperTunAuthorizer authorizer([client, &banners] {
    return HelperTunAuthorizer::systemDeps(client, [&banners](const QString& text) { banners << text; });
  });
  const QList<AppLocale> locales = {AppLocale(QStringLiteral("en")), AppLocale(QStringLiteral("zh"), QStringLiteral("CN"))};
  QStringList expected;
  for (const AppLocale& locale : locales) {
    loadAppLocalizations(locale);
    expected << lookupAppLocalizations(locale).helperCorruptTip();
    auto f = rt::toFuture(authorizer.authorizeCore());
    // Up to 100 rounds of 100 ms, 10 s of virtual time, before the request counts as stuck.
    for (int i = 0; i < 100 && !f.isDone(); ++i) {
      loop.waitForWorkers();
      loop.advance(100);
    }
    ASSERT_TRUE(f.isDone());
    EXPECT_EQ(f.get(), AuthorizeCode::error);
  }
  loadAppLocalizations(AppLocale(QStringLiteral("en")));
  // Equal translations would let the comparison below pass in the wrong language.
  EXPECT_NE(expected[0], expected[1]);
  EXPECT_EQ(banners, expected);
}

}  // namespace
