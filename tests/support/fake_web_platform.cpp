/*
 * Answers the app's web view calls in memory. The platform hands out surfaces but keeps only weak
 * references to them, so a surface lives just as long as its holders keep it. A script's future is
 * already completed when it is returned, while a page call runs its handler in a spawned coroutine
 * that completes the future with the value or the exception.
 */
#include "tests/support/fake_web_platform.h"

#include "platform/base/errors.h"

namespace tk {

namespace {
class FakeEnvironment final : public WebEnvironment {
 public:
  explicit FakeEnvironment(QString f) : folder_(std::move(f)) {}
  QString folder() const override { return folder_; }

 private:
  QString folder_;
};

// Handler and arguments come by value, so they stay in the coroutine frame across the await even
// if the surface drops the handler meanwhile.
QCoro::Task<> runHandler(WebViewController::Handler handler, ks::Json args, rt::Completer<ks::Json> done) {
  try {
    auto task = handler(std::move(args));
    ks::Json value = co_await std::move(task);
    done.complete(std::move(value));
  } catch (...) {
    done.completeError(std::current_exception());
  }
}
}  // namespace

rt::Future<ks::Json> FakeWebSurface::runScript(const QString& body) {
  scripts.push_back(body);
  rt::Completer<ks::Json> c;
  try {
    c.complete(answerScript ? answerScript(body) : ks::Json());
  } catch (...) {
    c.completeError(std::current_exception());
  }
  return c.future();
}

rt::Future<ks::Json> FakeWebSurface::call(const QString& name, ks::Json args) {
  rt::Completer<ks::Json> c;
  auto it = handlers.find(name);
  if (it == handlers.end()) {
    c.completeError(std::make_exception_ptr(ks::StateError(QStringLiteral("no handler ") + name)));
    return c.future();
  }
  rt::spawn(runHandler(it->second, std::move(args), c), QStringLiteral("fake web handler"));
  return c.future();
}

void FakeWebSurface::finishLoad() {
  if (events.onLoadStart) events.onLoadStart(url());
  if (events.onLoadStop) events.onLoadStop(url());
}

void FakeWebSurface::failLoad(const QString& type, const QString& description, bool mainFrame) {
  // A failed load still reports its start first, and onLoadStop does not follow.
  if (events.onLoadStart) events.onLoadStart(url());
  if (events.onError) events.onError({url(), mainFrame, type, description});
}

rt::Future<bool> FakeWebPlatform::available() {
  rt::Completer<bool> c;
  // The engine is asked only while nothing is remembered: two calls, forgetAvailability and a
  // third call leave `asked` at 2.
  if (!remembered) {
    ++asked;
    remembered = engineRuns;
  }
  c.complete(*remembered);
  return c.future();
}

std::shared_ptr<WebEnvironment> FakeWebPlatform::environment(const QString& folder) {
  environmentFolders.push_back(folder);
  return std::make_shared<FakeEnvironment>(folder);
}

std::shared_ptr<WebSurface> FakeWebPlatform::create(const WebViewConfig& config, WebViewEvents events) {
  auto s = std::make_shared<FakeWebSurface>(config, std::move(events));
  surfaces.push_back(s);
  return s;
}

std::shared_ptr<FakeWebSurface> FakeWebPlatform::last() const {
  // Newest first; expired entries stay in the list, so lock() has to skip them.
  for (auto it = surfaces.rbegin(); it != surfaces.rend(); ++it)
    if (auto s = it->lock()) return s;
  return nullptr;
}

int FakeWebPlatform::alive() const {
  int n = 0;
  for (auto& w : surfaces) n += !w.expired();
  return n;
}

}  // namespace tk
