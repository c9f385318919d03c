// The pure rules of the panel client: URL forms, panel kind and colour, user agents, test
// URLs, envelopes, update documents, installer links, proxy rules and failure texts.
#include "tests/support/log_capture.h"
#include "platform/base/value.h"
#include "verdane/common/panel/api_base.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/common/panel/app_update.h"
#include "verdane/common/panel/constant.h"
#include "verdane/common/panel/http_overrides.h"
#include "verdane/common/panel/network_error.h"
#include "verdane/common/panel/panel_kind.h"
#include "verdane/common/panel/ppanel_http.h"
#include "verdane/common/panel/user_agent.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/error_texts.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::panel;

namespace {

Json J(const char* text) { return Json::parse(text); }

TEST(PanelUrlForms, HostEntriesCanonicalBasesAndPpanelForms) {
  // A bare host gets https unless it names a scheme, plus the API path of its panel kind: /api/v1
  // or /v1. An entry that has a path of its own is taken as the full root and loses just its
  // closing slash; without a scheme, as in "h.example/p", it stays as typed.
  struct Case {
    QString entry, v2board, ppanel;
  } roots[] = {{"h.example:8443", "https://h.example:8443/api/v1", "https://h.example:8443/v1"},
               {"http://h.example/", "http://h.example/api/v1", "http://h.example/v1"},
               {"https://h.example/p/", "https://h.example/p", "https://h.example/p"},
               {"h.example/p", "h.example/p", "h.example/p"}};
  for (const Case& c : roots) {
    EXPECT_EQ(apiRootForHostEntry(c.entry, false), c.v2board);
    EXPECT_EQ(apiRootForHostEntry(c.entry, true), c.ppanel);
  }
  // The result ends in exactly one slash. /v1 is added only where the URL has no path, the query
  // is dropped, and a port goes when it is the default of its scheme: 443 with https and 80 with
  // http, but 8443 stays. Text without a scheme gets the slash and nothing else.
  const std::pair<QString, QString> normal[] = {{"https://h.example", "https://h.example/v1/"},
                                                {"https://h.example/", "https://h.example/v1/"},
                                                {"https://h.example/v1", "https://h.example/v1/"},
                                                {"https://h.example/v1/", "https://h.example/v1/"},
                                                {"https://h.example/api/v1/", "https://h.example/api/v1/"},
                                                {"https://h.example/?a=1", "https://h.example/v1/"},
                                                {"https://h.example:443", "https://h.example/v1/"},
                                                {"http://h.example:80/", "http://h.example/v1/"},
                                                {"https://h.example:8443", "https://h.example:8443/v1/"},
                                                {"https://[2001:db8::1]:443/", "https://[2001:db8::1]/v1/"},
                                                {"h.example", "h.example/"}};
  for (const auto& [in, out] : normal) EXPECT_EQ(normalizePpanelApiBase(in), out) << in.toStdString();
  // Blanks around the text and all closing slashes go, so that differently typed forms of one base
  // compare equal.
  EXPECT_EQ(canonicalApiBaseUrl(" https://h.example/api/v1// ", false), "https://h.example/api/v1");
  // The slashes of the base are not tidied here: two at its end are still two in the result.
  EXPECT_EQ(siteConfigUrl("https://h.example/v1//"), "https://h.example/v1//common/site/config");
  EXPECT_EQ(apiPathPrefixFromBase("h.example/api/v1"), "/api/v1");
}

TEST(PanelKindAndColour, TypeTextsAndColourForms) {
  // Case, outer blanks and the separator inside the name don't matter; the no-break space further
  // down counts as a separator too.
  EXPECT_EQ(panelKindFromOssType(QStringLiteral(" P-Panel ")), PanelKind::ppanel);
  EXPECT_EQ(panelKindFromOssType(QStringLiteral("SS_panel")), PanelKind::sspanel);
  EXPECT_EQ(panelKindFromOssType(QStringLiteral("xboard")), PanelKind::v2board);
  EXPECT_EQ(panelKindFromOssType(QString::fromUtf8("p\u00a0panel")), PanelKind::ppanel);
  // A missing type falls back to v2board, so callers get a kind in every case.
  EXPECT_EQ(panelKindFromOssType(std::nullopt), PanelKind::v2board);
  EXPECT_EQ(valueText(PanelKind::ppanel), "PanelKind.ppanel");
  EXPECT_EQ(valueText(PanelKind::v2board), "PanelKind.v2board");
  kstest::LogCapture log;
  struct Case {
    // Six digits are opaque, so "1a2b3c" gains an alpha of FF, and three digits are doubled first:
    // abc becomes AABBCC. Eight digits carry alpha in front. After 0x the text is read as a plain
    // number, so "0x1A2B3C" keeps an alpha of 00, unlike "#1A2B3C".
    QString text;
    std::optional<uint32_t> colour;
  } cases[] = {{"#1A2B3C", 0xFF1A2B3C}, {"1a2b3c", 0xFF1A2B3C}, {"0xFF1A2B3C", 0xFF1A2B3C}, {"abc", 0xFFAABBCC},
               {"#80112233", 0x80112233}, {"0x1A2B3C", 0x001A2B3C}, {"12345", std::nullopt}, {"red", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(parseOssPrimaryColor(c.text), c.colour) << c.text.toStdString();
  // One line for each of the two unreadable texts, "12345" and "red". The count is taken before
  // the calls below, which pass "red" again.
  EXPECT_EQ(log.count("invalid OSS PrimaryColor, ignored: "), 2);
  EXPECT_EQ(resolveEffectivePrimaryColor(QStringLiteral("red"), kFactoryPrimaryColor), kFactoryPrimaryColor);
  // Black parses well but is treated as not set: the second argument wins, even when it is empty,
  // as the next check shows.
  EXPECT_EQ(resolveEffectivePrimaryColor(QStringLiteral("#000000"), 0xFF112233u), 0xFF112233u);
  EXPECT_EQ(resolveEffectivePrimaryColor(QStringLiteral("#000000"), std::nullopt), std::nullopt);
}

TEST(PanelUserAgents, BrowserAndSubscriptionAgents) {
  // The browser part is taken from the function itself, so these checks cover only what is
  // appended: the platform and, when there is a version, "/v" and its number.
  const QString base = browserUserAgentBase();
  EXPECT_EQ(buildBrowserUserAgent("1.4.2"), base + "/windows/v1.4.2");
  EXPECT_EQ(buildBrowserUserAgent(""), base + "/windows");
  EXPECT_EQ(resolveSubscriptionUserAgent("1.4.2", std::nullopt), "harborline/v1.4.2 clash-verge Platform/windows");
  // A name made of blanks counts as missing, and an empty version takes its "/v" along instead of
  // leaving a bare one.
  EXPECT_EQ(resolveSubscriptionUserAgent("", QStringLiteral("   ")), "harborline clash-verge Platform/windows");
  EXPECT_EQ(resolveSubscriptionUserAgent("2.0", QStringLiteral("  mihari ")), "mihari/v2.0 Platform/windows");
  // A name that brings its own version keeps it, so 2.0 is not added. A text that already names a
  // platform, as in the next check, is passed on unchanged.
  EXPECT_EQ(resolveSubscriptionUserAgent("2.0", QStringLiteral("mihari/V9")), "mihari/V9 Platform/windows");
  EXPECT_EQ(resolveSubscriptionUserAgent("2.0", QStringLiteral("x Platform/mac")), "x Platform/mac");
}

TEST(PanelConstants, TestUrls) {
  EXPECT_EQ(validTestUrl(QStringLiteral("  https://t.example/204 ")), QStringLiteral("https://t.example/204"));
  EXPECT_EQ(validTestUrl(QStringLiteral("ftp://t.example/")), std::nullopt);
  // The scheme is fine here, but three slashes leave the host empty, and a test URL needs one.
  EXPECT_EQ(validTestUrl(QStringLiteral("https:///x")), std::nullopt);
  // The candidates are tried in order and the first valid one wins, trimmed; the built-in URL is
  // used when neither is valid.
  EXPECT_EQ(resolveTestUrl(QStringLiteral("nope"), QStringLiteral("")), kDefaultTestUrl);
  EXPECT_EQ(resolveTestUrl(QStringLiteral("nope"), QStringLiteral(" http://u.example/ ")), QStringLiteral("http://u.example/"));
}

TEST(PpanelEnvelopes, CodesListsAndValues) {
  // The code may be text with blanks or a fraction, which is cut: 200.9 counts as 200. An envelope
  // without a code passes as well, so the absence of a code is no sign of failure.
  EXPECT_TRUE(isOkEnvelope(J(R"({"code":"200 "})")));
  EXPECT_TRUE(isOkEnvelope(J(R"({"code":200.9})")));
  EXPECT_FALSE(isOkEnvelope(J(R"({"code":2})")));
  EXPECT_TRUE(isOkEnvelope(J(R"({"data":1})")));
  EXPECT_EQ(listFromEnvelope(J(R"({"code":0,"data":{"total":3,"list":[]}})")), J("[]"));
  // "list" is present but holds a number, so it is passed over for "items". An array under an
  // unknown key, as in the next check, is not picked up.
  EXPECT_EQ(listFromEnvelope(J(R"({"code":0,"data":{"items":[{"a":1}],"list":5}})")), J(R"([{"a":1}])"));
  EXPECT_EQ(listFromEnvelope(J(R"({"code":0,"data":{"n":[1,2]}})")), std::nullopt);
  // A single object becomes a list of one, where listFromEnvelope is strict. For code 500 with an
  // empty list this function gives [] and listFromEnvelope gives nothing, so only the strict one
  // lets a caller tell a refusal from an empty list.
  EXPECT_EQ(extractListEnvelope(J(R"({"code":1,"data":{"token":"t"}})")), J(R"([{"token":"t"}])"));
  EXPECT_EQ(extractListEnvelope(J(R"({"code":500,"data":[]})")), J("[]"));
  EXPECT_EQ(listFromEnvelope(J(R"({"code":500,"data":[]})")), std::nullopt);
  EXPECT_EQ(ni(J(R"(" 42 ")")), 42);
  EXPECT_EQ(ni(J(R"("4.2")")), std::nullopt);
  EXPECT_EQ(ni(J("4.9")), 4);
  EXPECT_EQ(ni(J("-4.9")), -4);
  EXPECT_EQ(ni(J("true")), 1);
  // Text is compared without case or outer blanks, and the text "0" is false just like the number.
  EXPECT_TRUE(truthy(J(R"(" Yes ")")));
  EXPECT_FALSE(truthy(J(R"("0")")));
  EXPECT_FALSE(truthy(J("0.0")));
  EXPECT_FALSE(truthy(J("[]")));
  // A blank "message" doesn't count as one, so the next field is tried and the user never sees an
  // empty failure.
  EXPECT_EQ(failureMessage(J(R"({"message":" ","msg":"denied"})")), QStringLiteral("denied"));
}

TEST(PpanelEnvelopes, RefusedEnvelopeIsAFailureAndSessionCodesEndTheSession) {
  // PPanel answers an expired (40004) or revoked (40005) session with HTTP 200.
  struct Case {
    int status;
    const char* body;
    bool ended;
  } cases[] = {{200, R"({"code":40004,"msg":"User token is expired"})", true},
               {200, R"({"code":40005,"msg":"Invalid access"})", true},
               {200, R"({"code":" 40005 ","msg":"Invalid access"})", true},
               {200, R"({"code":50001,"msg":"insufficient balance"})", false},
               {200, R"({"code":0,"data":{"code":40004}})", false},
               {200, R"("40004")", false},
               {401, "null", true},
               {403, R"({"code":0})", true},
               {500, R"({"code":400})", false}};
  for (const Case& c : cases) {
    ApiReply reply;
    reply.status = c.status;
    reply.body = J(c.body);
    EXPECT_EQ(isSessionExpiredReply(reply), c.ended) << c.status << " " << c.body;
  }
  ApiReply refused;
  refused.status = 200;
  refused.body = J(R"({"code":50001,"msg":"insufficient balance"})");
  // The envelope came with HTTP 200, so the status alone would let a refused write pass as done.
  // The panel's own message wins over the fallback given by the caller.
  try {
    requireOkData(refused, QStringLiteral("fallback"));
    ADD_FAILURE() << "a refused write must fail";
  } catch (const MessageError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("insufficient balance"));
  }
  refused.body = J(R"({"code":0,"data":{"ok":true}})");
  // On success the envelope is taken off and just its data is returned.
  EXPECT_EQ(requireOkData(refused, "x"), J(R"({"ok":true})"));
}

TEST(UpdateDocuments, PlatformEntriesFlagsAndReleases) {
  // "platforms" exists but has no entry for Windows, which means no update here; the top-level 1.0
  // is not used in its place. Without "platforms" the top-level fields do apply, as the
  // {"version":"3"} document shows.
  Json info = extractPlatformSpecificUpdateInfo(J(R"({"version":"1.0","platforms":{"mac":{"version":"2"}}})"));
  EXPECT_EQ(updateInfoOrNull(info), std::nullopt);
  // The Windows entry gives only a link, so version and notes are filled in from the top level.
  info = extractPlatformSpecificUpdateInfo(J(R"({"version":"v2.1.0","body":"notes","platforms":{"windows":{"download_url":"https://d.example/a.exe","forceUpdate":1}}})"));
  EXPECT_EQ(info["version"], "v2.1.0");
  EXPECT_EQ(info["body"], "notes");
  EXPECT_EQ(info["forceUpdate"], 0);  // only the top-level flag counts
  for (const char* flag : {"true", "1", R"(" TRUE ")", R"("1")"})
    EXPECT_TRUE(parseForceUpdateFlag(J(flag))) << flag;
  // Only true, 1 and their text forms force an update. Other values, even 2 or "yes", leave it
  // optional.
  for (const char* flag : {"false", "0", R"("yes")", "null", "2"}) EXPECT_FALSE(parseForceUpdateFlag(J(flag))) << flag;
  EXPECT_EQ(extractPlatformSpecificUpdateInfo(J(R"({"version":"3"})"))["body"], toStd(currentAppLocalizations().newVersionReleased()));
  // A release is returned only when the remote version is higher: 2.1.0 beats 2.0.9. The same
  // version gives nothing, and the leading v on either side is ignored.
  auto release = releaseForUpdate(info, "2.0.9");
  ASSERT_TRUE(release);
  EXPECT_EQ((*release)["tag_name"], "v2.1.0");
  EXPECT_EQ((*release)["html_url"], "https://d.example/a.exe");
  EXPECT_EQ(releaseForUpdate(info, "v2.1.0"), std::nullopt);
  Json noLink = extractPlatformSpecificUpdateInfo(J(R"({"version":"9"})"));
  // A missing link shows in two ways: html_url is an empty text and download_url is null, so a
  // caller has to test each in its own way.
  EXPECT_EQ((*releaseForUpdate(noLink, "1"))["html_url"], "");
  EXPECT_TRUE((*releaseForUpdate(noLink, "1"))["download_url"].is_null());
  kstest::LogCapture log;
  // A version that can't be compared offers no update. The log line is then the only sign that
  // sets this apart from being up to date.
  EXPECT_EQ(releaseForUpdate(extractPlatformSpecificUpdateInfo(J(R"({"version":"beta"})")), "1.0"), std::nullopt);
  EXPECT_TRUE(log.has("更新版本号无法解析: remote=beta local=1.0"));
  EXPECT_EQ(compareVersions("1.2.3+5", "1.2.3+4"), 1);
  EXPECT_EQ(compareVersions("1.2", "1.2.0"), 0);
}

TEST(UpdateCheck, VersionsCompareByTheirLeadingNumbersAndBuild) {
  struct Case {
    const char* a;
    const char* b;
    std::optional<int> expected;
  } cases[] = {
      {"v1.2", "1.2.0+3", -1},      // builds 0 and 3
      {"1.10.0", "1.9.9", 1},
      {"", "1.0", std::nullopt},
      {"1.3.0-beta", "1.2.9", 1},   // a pre-release suffix is ignored
      {"1.3.0-beta", "1.3.0", 0},
      {"1.2.3.4", "1.2.3", 0},      // a fourth part is ignored
      {"1.2.3.9", "1.2.4", -1},
      {"1.2+abc", "1.2", 0},        // a build that is not an integer counts as 0
      {"1.2+abc", "1.2+1", -1},
      {"vv1.2", "1.1", 1},          // every leading v goes
      {"V2", "v1.9", 1},
      {" 2.0.0 + 7 ", "2.0.0+6", 1},
      {"beta", "1.0", std::nullopt},
      {"v", "1.0", std::nullopt},
      {"1.0", ".5", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(InstallerLinks, NamesDirectLinksAndArguments) {
  // A file name in the query beats the path, which would give only "get" here.
  EXPECT_EQ(installerFileNameFromUrl("https://d.example/get?filename=Setup-2.exe", "f"), "Setup-2.exe");
  EXPECT_TRUE(isDirectInstallerUrl("https://d.example/get?filename=Setup-2.exe"));
  // Just the last part of the given name is kept, so the directories and the ".." steps in front
  // of it never reach the file name.
  EXPECT_EQ(installerFileNameFromUrl("https://d.example/x?file=../../a/b.msi", "f"), "b.msi");
  // ".." alone is no usable name, so the last part of the path is taken, across its closing slash.
  // With no path part at all, as in the next two checks, the caller's fallback is used.
  EXPECT_EQ(installerFileNameFromUrl("https://d.example/app/?file=..", "f"), "app");
  EXPECT_EQ(installerFileNameFromUrl("https://d.example/", "f"), "f");
  EXPECT_EQ(installerFileNameFromUrl("https://d.example", "f"), "f");
  EXPECT_TRUE(isDirectInstallerUrl("https://d.example/A.EXE"));
  EXPECT_FALSE(isDirectInstallerUrl("ftp://d.example/a.exe"));
  // The text ends in .exe, but the scheme is checked too, so neither this nor the ftp link counts
  // as a download.
  EXPECT_FALSE(isDirectInstallerUrl("javascript:alert(1)//a.exe"));
  // Every installer kind downloads in the app; pages and archives open in the browser.
  EXPECT_TRUE(isDirectInstallerUrl("https://d.example/get?file=SETUP.MSI"));
  for (const char* kind : {"https://d.example/a.apk", "https://d.example/a.PKG", "https://d.example/a.dmg",
                           "https://d.example/get?name=a.AppImage", "https://d.example/a.deb",
                           "https://d.example/get?download=a.rpm"})
    EXPECT_TRUE(isDirectInstallerUrl(kind)) << kind;
  // The last ending decides, so "a.exe.txt" is a page for the browser.
  for (const char* other : {"https://d.example/releases/latest", "https://d.example/a.zip", "https://d.example/a.exe.txt"})
    EXPECT_FALSE(isDirectInstallerUrl(other)) << other;
  // The first four are Inno Setup switches that keep the installer from asking questions or
  // restarting Windows; the number passed in comes last, after /updatefrom=.
  EXPECT_EQ(windowsUpdateArguments(4242), "/SILENT /SUPPRESSMSGBOXES /NORESTART /SP- /updatefrom=4242");
  EXPECT_FALSE(isInstalledWindowsBuild(QStringLiteral(KS_TEST_DATA_DIR)));
}

TEST(ProxyRules, EngineStateLoopbackImagesAndCertificates) {
  ProxyState on{true, false, 7890, {}, true};
  EXPECT_EQ(findProxyFor(on, QUrl("https://p.example/api")), "PROXY localhost:7890");
  on.credentials = {"u:p@ss"};
  // The credentials are inserted as they are, without escaping, so a password with an @ leaves two
  // of them in the rule and the host begins after the last one.
  EXPECT_EQ(findProxyFor(on, QUrl("https://p.example/api")), "PROXY u:p@ss@localhost:7890");
  // An image path goes direct; the ending is matched without case, and the query after it is
  // ignored.
  EXPECT_EQ(findProxyFor(on, QUrl("https://p.example/logo.PNG?x=1")), "DIRECT");
  EXPECT_EQ(findProxyFor(on, QUrl("http://127.0.0.1:9/x")), "DIRECT");
  // Loopback is recognised here by its address and not by its name, so localhost still goes
  // through the proxy.
  EXPECT_EQ(findProxyFor(on, QUrl("http://localhost:9/x")), "PROXY u:p@ss@localhost:7890");
  // Changed on a copy, because the certificate checks below go on with the running state.
  ProxyState suspended = on;
  suspended.suspended = true;
  EXPECT_EQ(findProxyFor(suspended, QUrl("https://p.example/")), "DIRECT");
  kstest::LogCapture log;
  // A bad certificate is refused while checking is on and accepted once checkCertificate is off;
  // the log line states which setting applied.
  EXPECT_FALSE(allowBadCertificate(on, "Evil CA", "p.example", 443));
  EXPECT_TRUE(log.lines.last().endsWith("check: true"));
  on.checkCertificate = false;
  EXPECT_TRUE(allowBadCertificate(on, "Evil CA", "p.example", 443));
  const int before = log.lines.size();
  // A default state with a loopback host is let through without a log line. The capture keeps its
  // earlier lines, hence the comparison with the count taken before.
  EXPECT_TRUE(allowBadCertificate(ProxyState{}, "x", "::1", 443));
  EXPECT_EQ(log.lines.size(), before);
}

TEST(ProxyRules, CoreRootBundleThatCannotBeLoadedIsLoggedAndLeavesTheRoots) {
  QTemporaryDir dir;
  const QString empty = dir.filePath("empty.crt");
  // Opening for writing creates the file, and the temporary QFile closes it at the end of the
  // statement, which leaves a bundle of zero bytes.
  QFile(empty).open(QIODevice::WriteOnly);
  kstest::LogCapture log(LogLevel::warning);
  EXPECT_TRUE(loadCoreRoots(empty).isEmpty());
  EXPECT_TRUE(log.lines.isEmpty());  // an empty bundle is nothing to add, not a failure
  // An empty and a missing bundle both return an empty list, so only the warning tells them apart.
  // Neither stops the caller, which goes on with the roots it has.
  EXPECT_TRUE(loadCoreRoots(dir.filePath("missing.crt")).isEmpty());
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_TRUE(log.lines[0].contains("trustCoreRoots error ")) << log.lines[0].toStdString();
}

TEST(NetworkFailureTexts, ClientAndCoreFailures) {
  const auto& l10n = currentAppLocalizations();
  // Takes the base type, so the message function has to find out at run time which failure it
  // holds. For types it doesn't know it returns nothing, and the caller has to supply a text of
  // its own.
  auto text = [&](const std::exception& e) { return networkErrorMessage(e, l10n); };
  ApiReply teapot;
  teapot.status = 418;
  // The kind is unknown here, so the message text decides. Compare the blank message two checks
  // below, which ends in the general sentence.
  EXPECT_EQ(text(ApiError(files::HttpErrorKind::unknown, "Failed host lookup: p.example")), l10n.networkHostLookupError());
  EXPECT_EQ(text(ApiError(files::HttpErrorKind::connectionError, "refused")), l10n.networkConnectionError());
  EXPECT_EQ(text(ApiError(files::HttpErrorKind::unknown, "  ")), l10n.unknownNetworkError());
  EXPECT_EQ(text(ApiError(files::HttpErrorKind::badResponse, "x", teapot)), l10n.networkBadResponseError(418));
  teapot.status = 599;
  // The same reply with another status: from the 5xx range on the server is named as the cause,
  // while 418 above gets the sentence for a bad response. Both carry the number.
  EXPECT_EQ(text(ApiError(files::HttpErrorKind::badResponse, "x", teapot)), l10n.networkServerError(599));
  EXPECT_EQ(text(ApiError(files::HttpErrorKind::receiveTimeout, "x")), l10n.networkTimeoutError());
  EXPECT_EQ(text(ApiError(files::HttpErrorKind::badCertificate, "x")), l10n.networkTlsError());
  // This failure has no reply object, so the status is read from the start of the message: "502
  // Bad Gateway" gives 502.
  EXPECT_EQ(text(AppException(error_codes::kRequestBadResponse, "502 Bad Gateway")), l10n.networkServerError(502));
  EXPECT_EQ(text(AppException(error_codes::kRequestError, "lookup", Json{{"reason", "dns"}})), l10n.networkHostLookupError());
  // A reason that isn't known falls back to the general sentence with the original message inside,
  // so the detail isn't lost.
  EXPECT_EQ(text(AppException(error_codes::kRequestError, "eof", Json{{"reason", "weird"}})), l10n.networkRequestFailed("eof"));
  EXPECT_EQ(text(AppException("other", "x")), std::nullopt);
  EXPECT_EQ(text(std::runtime_error("x")), std::nullopt);
}

}  // namespace
