// The rules of the general settings rows, the ports form, the user agents and the icon sets that
// hold without a view.
#include "platform/base/text_utils.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/views/config/general/general_view.h"
#include "verdane/views/config/general/icon_sets.h"
#include "verdane/views/config/general/port_form.h"
#include "verdane/views/config/general/user_agents.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace ks::views {
namespace {

// The props are carried through a chain: off and empty, on, off, on again, with each result fed
// into the next call. This shows that credentials are drawn once and then belong to the user. The
// drawn name is letters and digits only, so it can't hold the colon that normalizedAccount strips
// from typed names.
TEST(GeneralRules, AuthenticationDrawsCredentialsOnlyWhenTurnedOnWithoutAUserName) {
  const AuthenticationProps on = switchedAuthentication({}, true);
  EXPECT_TRUE(on.enable);
  const QRegularExpression alnum(QStringLiteral("^[A-Za-z0-9]+$"));
  EXPECT_EQ(on.username.size(), 8);
  EXPECT_EQ(on.password.size(), 16);
  EXPECT_TRUE(alnum.match(on.username).hasMatch() && alnum.match(on.password).hasMatch());
  // Two draws of 16 letters and digits practically never agree, so equal passwords here would mean
  // a constant or a repeated seed.
  EXPECT_NE(switchedAuthentication({}, true).password, on.password) << "drawn anew each time";

  const AuthenticationProps off = switchedAuthentication(on, false);
  EXPECT_FALSE(off.enable);
  EXPECT_EQ(off.username, on.username) << "switching off keeps the credentials";
  const AuthenticationProps again = switchedAuthentication(off, true);
  EXPECT_EQ(again.username, on.username);
  EXPECT_EQ(again.password, on.password);

  // The user name alone decides whether anything is drawn. With "me" set and no password, the
  // password stays empty, so a random password is not silently paired with a name the user chose.
  AuthenticationProps named;
  named.username = "me";
  EXPECT_EQ(switchedAuthentication(named, true).password, QString()) << "a user name already set draws nothing";
  EXPECT_FALSE(switchedAuthentication({}, false).username.size()) << "switching off draws nothing";
}

TEST(GeneralRules, RowValues) {
  // Colons go wherever they stand and the outer spaces with them, so "  us:er:  " becomes "user".
  // " : " leaves nothing, the result the account dialog refuses.
  EXPECT_EQ(normalizedAccount("  us:er:  "), "user");
  EXPECT_EQ(normalizedAccount(" : "), "");
  EXPECT_EQ(findProcessModeFor(true), FindProcessMode::always);
  EXPECT_EQ(findProcessModeFor(false), FindProcessMode::strict);
  // Vectors compare element by element, so this fixes the order of the choices as well as their
  // values.
  EXPECT_EQ(delayTestTimeouts(), (std::vector<int64_t>{500, 1000, 2000, 5000, 8000}));
  EXPECT_EQ(logLevelChoices(), (std::vector<LogLevel>{LogLevel::debug, LogLevel::info, LogLevel::warning, LogLevel::error, LogLevel::silent}));
  // One bullet (U+2022) stands for each character, six for "s3cr3t". The mask hides the text but
  // still shows its length.
  EXPECT_EQ(maskedPassword("s3cr3t"), QString(6, QChar(0x2022)));
  EXPECT_FALSE(maskedPassword("s3cr3t").contains("s3"));

  const AppLocalizations& l = currentAppLocalizations();
  // The takeover maps a host name to the module that overrides it. The entry's own address stays
  // on the first line, and the second line appears only when its host is a key of the map.
  OrderedMap<QString, QString> takeover;
  takeover.insert("ads.example", "Blocker");
  EXPECT_EQ(hostsEntrySubtitle(l, {"ads.example", "0.0.0.0"}, takeover), "0.0.0.0\nOverridden by the module Blocker");
  EXPECT_EQ(hostsEntrySubtitle(l, {"mine.example", "10.0.0.1"}, takeover), "10.0.0.1");
}

// The arguments follow the field order mixed, HTTP, SOCKS, redir, TProxy. "0" is the neutral
// default: it is accepted for the last four ports and refused for the mixed one, so a case spells
// out only the texts it is about.
PortTexts ports(QString mixed, QString http = "0", QString socks = "0", QString redir = "0", QString tproxy = "0") {
  return {mixed, http, socks, redir, tproxy};
}

// Both ends of the range are allowed: 1024 and 49151 pass, 1023 and 49152 do not. Zeros shared by
// several ports are no conflict, while equal real ports are reported on either field of the pair.
// The "x" in the HTTP field shows that one unreadable text does not hide a conflict between two
// others.
TEST(PortFormRules, EachFieldsProblem) {
  const AppLocalizations& l = currentAppLocalizations();
  const QString conflict = "Please enter a different port";
  struct Case {
    PortTexts texts;
    PortField field;
    std::optional<QString> problem;
  } cases[] = {
      {ports("7892"), PortField::mixed, std::nullopt},
      {ports("7892"), PortField::socks, std::nullopt},
      {ports("0"), PortField::mixed, "Mixed port must be between 1024 and 49151"},
      {ports("7892", "0", "0"), PortField::socks, std::nullopt},
      {ports("1024"), PortField::mixed, std::nullopt},
      {ports("49151"), PortField::mixed, std::nullopt},
      {ports("1023"), PortField::mixed, "Mixed port must be between 1024 and 49151"},
      {ports("49152"), PortField::mixed, "Mixed port must be between 1024 and 49151"},
      {ports("7892", "80"), PortField::http, "Port must be between 1024 and 49151"},
      {ports(""), PortField::mixed, "Mixed port cannot be empty"},
      {ports(" "), PortField::mixed, "Mixed port cannot be empty"},
      {ports("7892", "", "0"), PortField::http, "Port cannot be empty"},
      {ports("7892", "0", "0", "0", "-1"), PortField::tproxy, "TProxy port must be between 1024 and 49151"},
      {ports("7892", "0", "7892"), PortField::mixed, conflict},
      {ports("7892", "0", "7892"), PortField::socks, conflict},
      {ports("7892", "0", "0", "7893", "7893"), PortField::redir, conflict},
      {ports("7892", "x", "7892"), PortField::socks, conflict},
  };
  // The mixed text and the field's number identify the failing row, since many rows expect the
  // same message.
  for (const Case& c : cases)
    EXPECT_EQ(portIssue(l, c.texts, c.field), c.problem) << c.texts[0].toStdString() << " " << int(c.field);
}

TEST(PortFormRules, IssuesInFieldOrderAndWrites) {
  const AppLocalizations& l = currentAppLocalizations();
  // The three zeros raise nothing, so the two fields holding 7892 give exactly two issues. The
  // size is asserted first because the next lines index into the list.
  const auto issues = portIssues(l, ports("7892", "0", "7892"));
  ASSERT_EQ(issues.size(), 2u);
  EXPECT_EQ(issues[0].first, PortField::mixed) << "the banner shows the mixed port's message";
  EXPECT_EQ(issues[1].first, PortField::socks);
  EXPECT_TRUE(portIssues(l, portTextsOf(PatchClashConfig{})).empty()) << "the defaults validate";

  // These two settings have nothing to do with ports. They are set first so that a write or reset
  // that rebuilt the whole configuration would lose them and be noticed.
  PatchClashConfig c;
  c.allowLan = true;
  c.logLevel = LogLevel::debug;
  // Five different numbers make a swap between any two fields visible in the comparison below.
  const PatchClashConfig written = withPorts(c, ports("8000", "8001", "8002", "8003", "8004"));
  EXPECT_EQ((std::vector<int64_t>{written.mixedPort, written.port, written.socksPort, written.redirPort, written.tproxyPort}),
            (std::vector<int64_t>{8000, 8001, 8002, 8003, 8004}));
  EXPECT_TRUE(written.allowLan) << "every other field kept";
  const PatchClashConfig reset = withDefaultPorts(written);
  EXPECT_EQ((std::vector<int64_t>{reset.mixedPort, reset.port, reset.socksPort, reset.redirPort, reset.tproxyPort}),
            (std::vector<int64_t>{7892, 0, 0, 0, 0}));
  EXPECT_EQ(reset.logLevel, LogLevel::debug);
}

TEST(UserAgentRules, EntriesAndChanges) {
  // An agent that is chosen but not saved still needs an entry, or the page would have nothing to
  // mark as chosen. When it is saved already, as "a" is below, it isn't added twice.
  EXPECT_EQ(userAgentEntries({"a", "b", "a"}, std::nullopt), (QStringList{"a", "b"})) << "repeats drop, first kept";
  EXPECT_EQ(userAgentEntries({"a"}, QString("old/1")), (QStringList{"a", "old/1"})) << "a chosen agent not saved comes last";
  EXPECT_EQ(userAgentEntries({"a"}, QString("a")), (QStringList{"a"}));

  const AppLocalizations& l = currentAppLocalizations();
  const QStringList entries{"a/1", "b/2"};
  // The text is trimmed before both checks, so three spaces count as empty and " b/2 " as a
  // repeat. The last argument is the entry being edited: it frees only its own text, so renaming
  // "a/1" to "b/2" is still refused.
  EXPECT_EQ(userAgentIssue(l, "   ", entries, std::nullopt), "User-Agent cannot be empty");
  EXPECT_EQ(userAgentIssue(l, " b/2 ", entries, std::nullopt), "User-Agent already exists");
  EXPECT_EQ(userAgentIssue(l, "b/2", entries, QString("a/1")), "User-Agent already exists");
  EXPECT_EQ(userAgentIssue(l, "a/1", entries, QString("a/1")), std::nullopt) << "its own text is free";
  EXPECT_EQ(userAgentIssue(l, "c/3", entries, std::nullopt), std::nullopt);

  // Each change holds the new list and the new choice. A rename keeps the entry's position, and
  // the choice moves with it only when the renamed entry was the chosen one. Deleting the chosen
  // entry leaves no choice instead of moving to a neighbour.
  struct Case {
    const char* what;
    UserAgentsChange got, want;
  } cases[] = {
      {"rename the chosen", userAgentsAfterEdit(entries, QString("a/1"), "a/1", "z/9"), {{"z/9", "b/2"}, QString("z/9")}},
      {"rename another", userAgentsAfterEdit(entries, QString("b/2"), "a/1", "z/9"), {{"z/9", "b/2"}, QString("b/2")}},
      {"rename with default", userAgentsAfterEdit(entries, std::nullopt, "b/2", "y"), {{"a/1", "y"}, std::nullopt}},
      {"delete the chosen", userAgentsAfterDelete(entries, QString("b/2"), "b/2"), {{"a/1"}, std::nullopt}},
      {"delete another", userAgentsAfterDelete(entries, QString("b/2"), "a/1"), {{"b/2"}, QString("b/2")}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(IconSetRules, OptionsNamesAndSearch) {
  IconSet set{7, "Mine", "https://icons.example/a.json", {{"arrow_left.svg", "https://i.example/1.svg"},
                                                          {"Arrow-Right", "https://i.example/2.svg"},
                                                          {"left_hand", "https://i.example/3.svg"}}, {}, 4};
  // The second result tells whether the address changed. Here only the name differs, and it is
  // stored trimmed.
  auto [renamed, moved] = iconSetWithOptions(set, " Other ", "https://icons.example/a.json");
  EXPECT_FALSE(moved) << "a rename downloads nothing";
  EXPECT_EQ(renamed.name, "Other");
  EXPECT_EQ(renamed.icons.size(), 3);
  EXPECT_EQ(renamed.order, 4);
  auto [pointed, movedToo] = iconSetWithOptions(set, "  ", "https://icons.example/b.json");
  EXPECT_TRUE(movedToo);
  EXPECT_EQ(pointed.name, "Mine") << "a blank name keeps the old one";
  EXPECT_EQ(pointed.url, "https://icons.example/b.json");

  const AppLocalizations& l = currentAppLocalizations();
  EXPECT_EQ(iconSetNameIssue(l, "   "), "Name cannot be empty");
  EXPECT_EQ(iconSetNameIssue(l, "x"), std::nullopt);

  const auto names = [](const QList<IconSetIcon>& icons) {
    QStringList out;
    for (const auto& i : icons) out << i.name;
    return out;
  };
  // The underscore counts as the typed space, so only "arrow_left.svg" matches: "Arrow-Right"
  // lacks "left" and "left_hand" lacks "arrow". The next search ignores case and returns its hits
  // in the set's order, and an empty one keeps all three.
  EXPECT_EQ(names(matchingIcons(set, "arrow left")), QStringList{"arrow_left.svg"});
  EXPECT_EQ(names(matchingIcons(set, "LEFT")), (QStringList{"arrow_left.svg", "left_hand"}));
  EXPECT_EQ(names(matchingIcons(set, "")).size(), 3);
  EXPECT_TRUE(matchingIcons(set, "nothing").isEmpty());
}

}  // namespace
}  // namespace ks::views
