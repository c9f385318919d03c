#include "verdane/core/desktop/launch_policy.h"
#include "hostlink/platform.h"
#include "verdane/core/desktop/helper_client.h"
#include "verdane/core/desktop/lifecycle.h"
#include <QRegularExpression>

namespace ks::core {

std::function<SmartAppControlState()> smartAppControlStateReader = &readSmartAppControlState;

SmartAppControlState readSmartAppControlState() {
  std::optional<uint32_t> v;
  try {
    v = hostlink::readLocalMachineDword(QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\CI\\Policy"),
                                        QStringLiteral("VerifiedAndReputablePolicyState"));
  } catch (const hostlink::HostLinkPanic&) {
    return SmartAppControlState::unknown;
  }
  if (!v) return SmartAppControlState::unknown;
  switch (*v) {
    case 0: return SmartAppControlState::off;
    case 1: return SmartAppControlState::on;
    case 2: return SmartAppControlState::evaluation;
    default: return SmartAppControlState::unknown;
  }
}

std::optional<int64_t> launchOsError(const std::exception& error) {
  if (const auto* f = dynamic_cast<const DesktopCoreFailure*>(&error)) return launchOsError(f->cause());
  if (const auto* e = dynamic_cast<const ProcessStartError*>(&error)) {
    if (e->osError() != 0) return e->osError();
    return std::nullopt;
  }
  if (const auto* e = dynamic_cast<const HelperException*>(&error)) {
    if (e->code() != QLatin1String("processLaunchFailed")) return std::nullopt;
    const Json& d = e->details();
    if (d.is_object()) {
      auto it = d.find("osError");
      if (it != d.end() && it->is_number_integer()) return it->get<int64_t>();
    }
    static const QRegularExpression re(QStringLiteral("os error (\\d+)"));
    auto m = re.match(e->message());
    if (m.hasMatch()) return m.captured(1).toLongLong();
  }
  return std::nullopt;
}

std::optional<int64_t> launchOsError(std::exception_ptr error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return launchOsError(e);
  } catch (...) {
    return std::nullopt;
  }
}

namespace {
bool isPolicyCode(std::optional<int64_t> code) { return code && (*code == 225 || *code == 577 || *code == 1260); }
}  // namespace

bool isPolicyBlockedLaunch(std::exception_ptr error) { return isPolicyCode(launchOsError(error)); }
bool isPolicyBlockedLaunch(const std::exception& error) { return isPolicyCode(launchOsError(error)); }

}  // namespace ks::core
