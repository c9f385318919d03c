#pragma once
// The panel stand-in's account signed in on the product's sign-in page as a hand does it: the
// form's fields and button found by their names in the screen reader's tree, clicked where the
// reader places them, the e-mail and the password typed; then a wait for the signed-in shell.
#include "tests/support/screen_reader.h"
#include "tests/support/wait_for.h"
#include "tests/support/xdo.h"

namespace kstest {

// The stand-in's account (blanks are part of the password).
inline const QString kStandinEmail = QStringLiteral("user@example.com");
inline const QString kStandinPassword = QStringLiteral(" s3cret pass ");

// Whether the signed-in shell shows: its navigation's "Home" entry, no sign-in form.
inline bool signedInShellShows(ScreenReader& reader) {
  bool home = false;
  for (const ReaderNode& n : reader.nodes()) {
    if (n.role == QLatin1String("text") && n.name == QLatin1String("Email")) return false;
    home = home || (n.name == QLatin1String("Home") && n.role.endsWith(QLatin1String("button")));
  }
  return home;
}

// A click in the middle of the node of one of `roles` named `name`, once it has come to rest (the
// same place on two readings: a page sliding in moves its fields); false when it never does.
inline bool clickWhenSettled(ScreenReader& reader, const QStringList& roles, const QString& name, int ms = 30000) {
  QRect last, now;
  const bool settled = waitFor(
      [&] {
        std::optional<ReaderNode> n;
        for (const QString& role : roles)
          if (!n) n = reader.find(role, name);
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
inline QString signInOnPage(ScreenReader& reader, int ms = 60000) {
  std::optional<ReaderNode> email;
  bool shell = false;
  waitFor([&] { return (email = reader.find(QStringLiteral("text"), QStringLiteral("Email"))) || (shell = signedInShellShows(reader)); },
          ms);
  if (shell) return {};
  if (!email) return QStringLiteral("neither the sign-in page nor the shell showed");
  if (!clickWhenSettled(reader, {QStringLiteral("text")}, QStringLiteral("Email"))) return QStringLiteral("the e-mail field never came to rest");
  typeText(kStandinEmail);
  const bool typed = waitFor(
      [&] {
        email = reader.find(QStringLiteral("text"), QStringLiteral("Email"));
        return email && reader.contents(*email) == kStandinEmail;
      },
      10000);
  if (!typed) return QStringLiteral("the e-mail field does not hold the typed address");
  // A reader may name the password field's role either way.
  if (!clickWhenSettled(reader, {QStringLiteral("password text"), QStringLiteral("text")}, QStringLiteral("Password")))
    return QStringLiteral("no password field in:\n") + readerView(reader);
  typeText(kStandinPassword);
  if (!clickWhenSettled(reader, {QStringLiteral("push button")}, QStringLiteral("Login"))) return QStringLiteral("no sign-in button in:\n") + readerView(reader);
  if (!waitFor([&] { return signedInShellShows(reader); }, ms)) return QStringLiteral("the signed-in shell never showed:\n") + readerView(reader);
  return {};
}

}  // namespace kstest
