// The error-to-text mapping and the launch, session and delay texts.
#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

#include "platform/base/errors.h"
#include "verdane/l10n/error_texts.h"

namespace ks {
namespace {

// Checks that userFacingErrorMessage, networkFailureText, coreLaunchBlockedMessage and their
// neighbours turn errors into the right user text. Expected values come from the English table,
// partly through its methods and partly as literals, so a change to a quoted English wording needs
// an edit here too. Errors are built as exception_ptr values and handed over unthrown, except
// where a function wants a std::exception reference. The hooks set with setErrorTextHooks outlive
// the test body that installs them, so the fixture clears them after each test.
const AppLocalizations& en() { return appLocalizationsFor(l10n::Language::en); }

// The stored exception has exactly the type E, so a QString, a const char* or an int reaches the
// mapping as itself and not as a std::exception.
template <class E>
std::exception_ptr ptr(E e) { return std::make_exception_ptr(std::move(e)); }

class ErrorTexts : public ::testing::Test {
 protected:
  // Runs even when an expectation failed, so a hook from one test cannot decide the texts of the
  // next.
  void TearDown() override { setErrorTextHooks({}); }
};

TEST_F(ErrorTexts, MapsKnownErrorKinds) {
  struct Case { std::exception_ptr error; QString expected; };
  // The AppException code picks the text. A config_rejected message is shown as it stands, even
  // when empty, while an empty request_error gets the unknown-network text. For a std::exception,
  // a leading "Exception:" is cut together with the blanks after it: tab, U+00A0, U+3000 and
  // U+FEFF count as blanks, U+0085 does not. The prefix stays when it is not at the very start ("x
  // Exception: y") or when a plain string was thrown. An int and a null pointer both end as
  // unknown().
  const Case cases[] = {
      {ptr(AppException("rule_set_mixed", "whatever the core said")), en().ruleSetMixedTip()},
      {ptr(AppException("rule_set_empty", "x")), "The rule set has no usable entries"},
      {ptr(AppException("rule_set_invalid", "x")), "This mrs file cannot be read"},
      {ptr(AppException("age_secret_key_required", "x")), en().ageSecretKeyRequiredTip()},
      {ptr(AppException("config_rejected", "proxy 'a' is bad")), "proxy 'a' is bad"},
      {ptr(AppException("config_rejected", "")), ""},
      {ptr(AppException("request_error", "EOF")), "Network request failed: EOF"},
      {ptr(AppException("request_error", "")), en().unknownNetworkError()},
      {ptr(AppException("request_bad_response", "x", Json{{"statusCode", 403}})),
       en().networkAccessDeniedError(403)},
      {ptr(AppException("update_download_failed", "x")), "The update could not be downloaded."},
      {ptr(std::runtime_error("Exception: disk full")), "disk full"},
      {ptr(std::runtime_error("Exception:   spaced")), "spaced"},
      {ptr(std::runtime_error("Exception:\u00a0no-break")), "no-break"},
      {ptr(std::runtime_error("Exception:\u3000ideographic")), "ideographic"},
      {ptr(std::runtime_error("Exception: \u00a0\u3000\tmixed")), "mixed"},
      {ptr(std::runtime_error("Exception:\ufeffmarked")), "marked"},
      {ptr(std::runtime_error("Exception:\u0085next")), "\u0085next"},
      {ptr(std::runtime_error("FormatException: bad")), "FormatException: bad"},
      {ptr(std::runtime_error("x Exception: y")), "x Exception: y"},
      {ptr(QString("Not logged in, unable to get ticket list")), "Not logged in, unable to get ticket list"},
      {ptr(QString("Exception: as thrown")), "Exception: as thrown"},
      {ptr(static_cast<const char*>("Exception: as thrown")), "Exception: as thrown"},
      {ptr(42), en().unknown()},
      {std::exception_ptr(), en().unknown()},
  };
  for (const auto& c : cases) EXPECT_EQ(userFacingErrorMessage(c.error, en()), c.expected);
}

TEST_F(ErrorTexts, NetworkStatusTexts) {
  struct Case { int status; QString expected; };
  // The rows sit on the edges of the ranges: 500 and 599 are server errors, while 499 and 600 just
  // outside fall to the bad-response text, as does 0. The codes 401, 407, 404, 410 and 429 are
  // picked out one by one.
  const Case cases[] = {
      {401, en().networkAccessDeniedError(401)}, {407, en().networkAccessDeniedError(407)},
      {404, en().networkNotFoundError(404)},     {410, en().networkNotFoundError(410)},
      {429, en().networkRateLimitedError()},     {500, en().networkServerError(500)},
      {599, en().networkServerError(599)},       {600, en().networkBadResponseError(600)},
      {499, en().networkBadResponseError(499)},  {0, en().networkBadResponseError(0)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(networkFailureText(NetworkFailureKind::badStatus, c.status, "", en()), c.expected) << c.status;
  EXPECT_EQ(networkFailureText(NetworkFailureKind::timeout, 0, "", en()), en().networkTimeoutError());
  EXPECT_EQ(networkFailureText(NetworkFailureKind::tls, 0, "", en()), en().networkTlsError());
}

TEST_F(ErrorTexts, NetworkHookWinsOverCoreMessage) {
  ErrorTextHooks hooks;
  // Casting the pointer gives null for other types instead of throwing, so the hook can decline
  // with nullopt. The out_of_range then reads as a timeout, and the runtime_error goes on to the
  // later rules and shows "plain".
  hooks.networkErrorMessage = [](const std::exception& e, const AppLocalizations& l) -> std::optional<QString> {
    if (dynamic_cast<const std::out_of_range*>(&e)) return l.networkTimeoutError();
    return std::nullopt;
  };
  setErrorTextHooks(hooks);
  EXPECT_EQ(userFacingErrorMessage(ptr(std::out_of_range("x")), en()), en().networkTimeoutError());
  EXPECT_EQ(userFacingErrorMessage(ptr(std::runtime_error("plain")), en()), "plain");
}

TEST_F(ErrorTexts, RefusedLaunchDependsOnCodeAndSmartAppControl) {
  struct Case {
    std::exception_ptr error;
    SmartAppControlState state;
    std::optional<QString> expected;
  };
  // Builds the launch failure that most rows share. The Windows error code normally travels in the
  // details; passing nullptr there leaves the message text as its one source.
  const auto helper = [](Json details, QString message = "start failed") {
    return ptr(AppException("processLaunchFailed", std::move(message), std::move(details)));
  };
  // Two questions are asked in turn: is the code a policy refusal, and which tip fits. 1260, 577
  // and 225 are refusals, 5 is not, even with the state on. The states on and evaluation give the
  // Smart App Control tip, off and undetermined the policy tip with the code in it. The code is
  // also read from "(os error 577)" in the message and from a system_error, but not from an
  // AppException with another code.
  const Case cases[] = {
      {helper(Json{{"osError", 1260}}), SmartAppControlState::off, en().coreBlockedByPolicyTip(1260)},
      {helper(Json{{"osError", 1260}}), SmartAppControlState::evaluation, en().coreBlockedBySmartAppControlTip()},
      {helper(Json{{"osError", 577}}), SmartAppControlState::on, en().coreBlockedBySmartAppControlTip()},
      {helper(Json{{"osError", 225}}), SmartAppControlState::undetermined, en().coreBlockedByPolicyTip(225)},
      {helper(Json{{"osError", 5}}), SmartAppControlState::on, std::nullopt},
      {helper(nullptr, "CreateProcess failed (os error 577)"), SmartAppControlState::off, en().coreBlockedByPolicyTip(577)},
      {ptr(std::system_error(1260, std::system_category())), SmartAppControlState::off, en().coreBlockedByPolicyTip(1260)},
      {ptr(std::system_error(0, std::system_category())), SmartAppControlState::off, std::nullopt},
      {ptr(AppException("other", "os error 1260")), SmartAppControlState::off, std::nullopt},
  };
  for (const auto& c : cases) {
    ErrorTextHooks hooks;
    // The state is captured by value, so the hook does not refer back to the loop's case.
    hooks.smartAppControlState = [s = c.state] { return s; };
    setErrorTextHooks(hooks);
    try {
      // The function takes a std::exception reference, and rethrowing is how to get one out of an
      // exception_ptr with its real type intact.
      std::rethrow_exception(c.error);
    } catch (const std::exception& e) {
      EXPECT_EQ(coreLaunchBlockedMessage(e, en()), c.expected) << e.what();
    }
  }
  // The installed policy check decides which codes are a policy's refusal.
  ErrorTextHooks hooks;
  hooks.smartAppControlState = [] { return SmartAppControlState::off; };
  // With this check answering true, even 13 counts as a refusal, and the tip still takes its
  // number from the details. Answering false below turns 1260, a refusal by default, into no
  // message at all.
  hooks.isPolicyBlockedLaunch = [](const std::exception&) { return true; };
  setErrorTextHooks(hooks);
  EXPECT_EQ(coreLaunchBlockedMessage(AppException("processLaunchFailed", "x", Json{{"osError", 13}}), en()),
            en().coreBlockedByPolicyTip(13));
  hooks.isPolicyBlockedLaunch = [](const std::exception&) { return false; };
  setErrorTextHooks(hooks);
  EXPECT_EQ(coreLaunchBlockedMessage(AppException("processLaunchFailed", "x", Json{{"osError", 1260}}), en()),
            std::nullopt);
  setErrorTextHooks({});
}

TEST_F(ErrorTexts, RefusedLaunchFoundThroughNestedCause) {
  std::exception_ptr wrapped;
  try {
    try {
      throw AppException("processLaunchFailed", "x", Json{{"osError", 1260}});
    } catch (...) {
      // Must run inside the handler: throw_with_nested stores the exception being handled as the
      // cause of the new one.
      std::throw_with_nested(std::runtime_error("Desktop core failed"));
    }
  } catch (...) {
    // The pointer keeps the outer exception and its nested cause alive after the handlers end.
    wrapped = std::current_exception();
  }
  // The launch failure inside wins over the outer text "Desktop core failed", so the mapping has
  // to walk the chain of causes before it settles for a message.
  EXPECT_EQ(userFacingErrorMessage(wrapped, en()), en().coreBlockedByPolicyTip(1260));
  // Osx error 5 falls through to the later rules.
  EXPECT_EQ(userFacingErrorMessage(ptr(AppException("processLaunchFailed", "denied", Json{{"osError", 5}})), en()),
            "denied");
}

TEST_F(ErrorTexts, SmartAppControlRegistryValues) {
  EXPECT_EQ(smartAppControlStateFromValue(0), SmartAppControlState::off);
  EXPECT_EQ(smartAppControlStateFromValue(1), SmartAppControlState::on);
  EXPECT_EQ(smartAppControlStateFromValue(2), SmartAppControlState::evaluation);
  // A number outside 0 to 2 and an absent value are treated alike.
  EXPECT_EQ(smartAppControlStateFromValue(3), SmartAppControlState::undetermined);
  EXPECT_EQ(smartAppControlStateFromValue(std::nullopt), SmartAppControlState::undetermined);
}

TEST_F(ErrorTexts, SessionLostAndDelayTexts) {
  // The colon and the detail appear only when there is a detail: a null error and an empty message
  // both give the bare sentence.
  EXPECT_EQ(coreSessionLostMessage(nullptr, en()), "The app lost its connection to the core");
  EXPECT_EQ(coreSessionLostMessage(ptr(std::runtime_error("pipe closed")), en()),
            "The app lost its connection to the core: pipe closed");
  EXPECT_EQ(coreSessionLostMessage(ptr(AppException("x", "")), en()), "The app lost its connection to the core");
  // Only -1 means a timeout; 0 and the other negative value tried here read as a plain failure.
  EXPECT_EQ(delayFailureText(-1, en()), "Timeout");
  EXPECT_EQ(delayFailureText(0, en()), "Failed");
  EXPECT_EQ(delayFailureText(-2, en()), "Failed");
}

}  // namespace
}  // namespace ks
