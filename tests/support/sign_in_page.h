#pragma once
// The panel stand-in's account signed in on the product's sign-in page as a hand does it: the
// form's fields and button found by their names in the screen reader's tree, clicked where the
// reader places them, the e-mail and the password typed; then a wait for the signed-in shell.
// The names are the catalogue's, in any of its languages (a road may store one).
#include "tests/support/screen_reader.h"
#include "verdane/l10n/app_localizations.h"
#include "tests/support/wait_for.h"
#include "tests/support/xdo.h"

namespace kstest {

// The stand-in's account (blanks are part of the password).
inline const QString kStandinEmail = QStringLiteral("user@example.com");
inline const QString kStandinPassword = QStringLiteral(" s3cret pass ");

// The names the form's fields, its button and the navigation's home entry have in the languages
// of the catalogue.
struct SignInNames {
  QStringList email, password, login, home;
};
inline const SignInNames& signInNames() {
  static const SignInNames names = [] {
    SignInNames n;
    const ks::AppLocale current = ks::currentAppLocale();
    for (const ks::AppLocale& locale : ks::supportedAppLocales()) {
      const ks::AppLocalizations& l = ks::loadAppLocalizations(locale);
      n.email << l.email();
      n.password << l.password();
      n.login << l.login();
      n.home << l.dashboard();
    }
    ks::loadAppLocalizations(current);
    return n;
  }();
  return names;
}

// The first node of one of `roles` whose name is one of `names`.
inline std::optional<ReaderNode> findNamed(ScreenReader& reader, const QStringList& roles, const QStringList& names) {
  for (const ReaderNode& n : reader.nodes())
    if (roles.contains(n.role) && names.contains(n.name)) return n;
  return std::nullopt;
}

// Whether the signed-in shell shows: its navigation's home entry, no sign-in form.
inline bool signedInShellShows(ScreenReader& reader) {
  bool home = false;
  for (const ReaderNode& n : reader.nodes()) {
    if (n.role == QLatin1String("text") && signInNames().email.contains(n.name)) return false;
    home = home || (signInNames().home.contains(n.name) && n.role.endsWith(QLatin1String("button")));
  }
  return home;
}

// A click in the middle of the node of one of `roles` with one of `names`, once it has come to rest
// (the same place on two readings: a page sliding in moves its fields); false when it never does.
inline bool clickWhenSettled(ScreenReader& reader, const QStringList& roles, const QStringList& names, int ms = kGuardMs) {
  QRect last, now;
  const bool settled = waitFor(
      [&] {
        const std::optional<ReaderNode> n = findNamed(reader, roles, names);
        last = now;
        now = n ? reader.extents(*n) : QRect();
        return !now.isEmpty() && now == last;
      },
      ms);
  if (!settled) return false;
  clickOnScreen(now.center().x(), now.center().y());
  return true;
}

// What the reader sees, one node a line (for a failure's message).
inline QString readerView(ScreenReader& reader) {
  QStringList lines;
  for (const ReaderNode& n : reader.nodes()) lines << n.role + QLatin1String(" \"") + n.name + QLatin1Char('"');
  return lines.join(QLatin1Char('\n'));
}

// Waits up to `ms` for the sign-in page (or, with a stored session, the shell); on the page signs
// the stand-in's account in and waits for the shell. Empty when the shell shows, else what failed.
inline QString signInOnPage(ScreenReader& reader, int ms = kGuardMs) {
  std::optional<ReaderNode> email;
  bool shell = false;
  const QStringList text{QStringLiteral("text")};
  waitFor([&] { return (email = findNamed(reader, text, signInNames().email)) || (shell = signedInShellShows(reader)); }, ms);
  if (shell) return {};
  if (!email) return QStringLiteral("neither the sign-in page nor the shell showed");
  if (!clickWhenSettled(reader, text, signInNames().email)) return QStringLiteral("the e-mail field never came to rest");
  typeText(kStandinEmail);
  const bool typed = waitFor(
      [&] {
        email = findNamed(reader, text, signInNames().email);
        return email && reader.contents(*email) == kStandinEmail;
      },
      kstest::kGuardMs);
  if (!typed) return QStringLiteral("the e-mail field does not hold the typed address");
  // A reader may name the password field's role either way.
  if (!clickWhenSettled(reader, {QStringLiteral("password text"), QStringLiteral("text")}, signInNames().password))
    return QStringLiteral("no password field in:\n") + readerView(reader);
  typeText(kStandinPassword);
  if (!clickWhenSettled(reader, {QStringLiteral("push button")}, signInNames().login)) return QStringLiteral("no sign-in button in:\n") + readerView(reader);
  if (!waitFor([&] { return signedInShellShows(reader); }, ms)) return QStringLiteral("the signed-in shell never showed:\n") + readerView(reader);
  return {};
}

}  // namespace kstest
