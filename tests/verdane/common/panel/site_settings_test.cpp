// PPanel site data into the flat settings map, the e-mail whitelist and the captcha choice.
#include "verdane/common/panel/site_settings.h"
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::panel;

namespace {

Json j(const char* text) { return parseJson(std::string_view(text)); }

// The verify map is asked first and the site data fills in for a missing key: an explicit 0 in
// verify beats a 1 in data, while an empty verify lets the "yes" in data count.
TEST(SiteSettings, CaptchaDecisionPerForm) {
  struct Case {
    const char* verify;
    const char* data;
    // The type in lower case, then the local captcha flag and the Turnstile flag. Turnstile
    // without a key falls back to the local captcha, "image" stays local even with a key, and an
    // unknown type such as "slider" turns both off.
    CaptchaDecision login;
  } cases[] = {
      // PPanel sends no captcha type: the Turnstile key alone decides.
      {R"({"enable_login_verify":true,"turnstile_site_key":" k "})", "{}", {"", false, true}},
      {R"({"enable_login_verify":1})", "{}", {"", true, false}},
      {R"({"enable_login_verify":"on","captcha_type":"Turnstile"})", "{}", {"turnstile", true, false}},
      {R"({"enable_login_verify":1,"captcha_type":"image","turnstile_site_key":"k"})", "{}", {"image", true, false}},
      {R"({"enable_login_verify":1,"captcha_type":"slider","turnstile_site_key":"k"})", "{}", {"slider", false, false}},
      {R"({"enable_login_verify":0,"turnstile_site_key":"k"})", R"({"enable_login_verify":1})", {"", false, false}},
      {"{}", R"({"enable_login_verify":"yes","turnstile_site_key":"k"})", {"", false, true}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(resolveLoginCaptchaFlags(j(c.verify), j(c.data)), c.login) << c.verify << c.data;
}

TEST(SiteSettings, ConvertsPpanelSiteData) {
  // The nested enable_verify, though a string, wins over the top-level is_email_verify of 0. The
  // suffix list is split at the semicolon and trimmed, and verify is JSON held in a string.
  const Json data = j(R"({
    "auth": {"email": {"enable_verify": "true", "enable_domain_suffix": true,
                       "domain_suffix_list": "gmail.com; @qq.com\n"}},
    "is_email_verify": 0,
    "invite": {"forced_invite": 1},
    "verify": "{\"enable_register_verify\":true,\"enable_login_verify\":true,\"turnstile_site_key\":\"key\"}"
  })");
  Json map = siteConfigDataToLegacyCommConfig(data);
  // Comparing the dumped text pins the order of the keys and the 0/1 numbers as well as the
  // values.
  EXPECT_EQ(map.dump(),
            R"({"is_email_verify":1,"is_invite_force":1,"enable_register_captcha":0,"enable_register_local_captcha":0,)"
            R"("enable_register_turnstile":1,"enable_login_local_captcha":0,"enable_login_turnstile":1,)"
            R"("enable_reset_local_captcha":0,"enable_reset_turnstile":0,"turnstile_site_key":"key",)"
            R"("ppanel_captcha_type":"","email_whitelist_suffix":["gmail.com","@qq.com"]})");
  // The first pass puts "@" before gmail.com and leaves @qq.com alone.
  normalizeEmailWhitelistSuffix(map);
  normalizeEmailWhitelistSuffix(map);  // never doubles the "@"
  EXPECT_EQ(map["email_whitelist_suffix"].dump(), R"(["@gmail.com","@qq.com"])");

  // A verify text that does not parse counts as empty instead of failing the conversion.
  const Json broken = siteConfigDataToLegacyCommConfig(j(R"({"verify":"{not json","enable_login_verify":0})"));
  EXPECT_EQ(broken["enable_login_local_captcha"], 0);
  EXPECT_EQ(broken["enable_login_turnstile"], 0);
  // The type is taken from the site data here, trimmed and put in lower case.
  const Json types = siteConfigDataToLegacyCommConfig(j(R"({"verify":{},"ppanel_captcha_type":" TURNSTILE "})"));
  EXPECT_EQ(types["ppanel_captcha_type"], "turnstile");
}

TEST(SiteSettings, VerifyMapForms) {
  // Null, blank text, an array in text and a number all give an empty object, so callers can look
  // keys up without checking the kind first.
  EXPECT_EQ(parseVerifyMap(Json()).dump(), "{}");
  EXPECT_EQ(parseVerifyMap(Json("  ")).dump(), "{}");
  EXPECT_EQ(parseVerifyMap(Json("[1]")).dump(), "{}");
  EXPECT_EQ(parseVerifyMap(Json(R"({"a":1})")).dump(), R"({"a":1})");
  EXPECT_EQ(parseVerifyMap(Json(3)).dump(), "{}");
}

}  // namespace
