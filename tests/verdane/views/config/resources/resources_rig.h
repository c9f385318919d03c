#pragma once
// The resource pages on the kit root over a container with a real database in a temporary folder,
// the app's dialogs and state object, an in-memory chain-proxy document, a recording re-apply and
// a file dialog answering with the file a test chose.
// The database answers through the Qt loop, everything else runs on the tester's virtual clock.
#include "platform/base/logger.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "tessel_ui/overlays/text_field.h"
#include "tests/support/gallery.h"
#include "tests/verdane/views/profiles/editor_rig.h"
#include "verdane/core/controller.h"
#include "verdane/core/core_method.h"
#include "verdane/core/core_provider.h"
#include "verdane/models/app/files/http_fetch.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/action_providers.h"
#include "verdane/providers/action_setup.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/list_rules.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/services.h"

namespace ks::views::testing {

// The chain-proxy document kept in memory; counts its writes.
struct MemoryLandingSource final : LandingProxySource {
  mutable std::optional<QString> text;
  mutable int writes = 0;
  std::optional<QString> read() const override { return text; }
  void write(const QString& t) const override {
    text = t;
    ++writes;
  }
};

struct RecordingRequests final : SetupRequests {
  QList<bool> applies;
  void applyProfileDebounce(bool force) override { applies << force; }
  QCoro::Task<bool> setRunning(bool) override { co_return true; }
};

// Downloads that fail after a while, counting how many run at once.
struct SlowFailingHttp final : files::HttpClient {
  QList<QUrl> asked;
  int inFlight = 0, maxInFlight = 0;
  QCoro::Task<files::HttpReply> get(QUrl url, files::HttpHeaders) override {
    asked << url;
    maxInFlight = std::max(maxInFlight, ++inFlight);
    co_await rt::sleep(200);
    --inFlight;
    throw files::HttpError(QStringLiteral("not found"), false, 404);
  }
};

// A core whose rule-set downloads fail after a while, counting how many run at once; it refuses
// every other method.
struct SlowFailingCore final : core::CoreHandlerInterface {
  QStringList urls;  // the "url" of each "ruleSet.compile"
  int inFlight = 0, maxInFlight = 0;
  QCoro::Task<core::CoreValue> invokeMethod(core::CoreMethod method, Json args, std::optional<std::chrono::milliseconds>,
                                            core::CoreResultModel) override {
    if (core::wireName(method) != QLatin1String("ruleSet.compile"))
      throw core::CoreMethodException(QStringLiteral("unsupported"), core::wireName(method));
    urls << QString::fromStdString(args.value("url", std::string()));
    maxInFlight = std::max(maxInFlight, ++inFlight);
    co_await rt::sleep(200);
    --inFlight;
    throw core::CoreMethodException(QStringLiteral("download_failed"), QStringLiteral("not found"));
  }
};

struct ResourcesRig : EditorRig {
  GlobalState global;
  SlowFailingHttp http;
  SlowFailingCore core;
  core::CoreController controller{core};
  MemoryLandingSource landing;
  RecordingRequests requests;
  ChosenFile picker;
  QStringList banners;

  ResourcesRig(tk::Size size, Look look, const std::function<void(db::Database&)>& seed = [](db::Database&) {})
      : EditorRig(size, look, seed) {
    std::vector<sc::Override> o{sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
                                sc::overrideWithValue(appDatabaseProvider, database.get()),
                                sc::overrideWithValue(globalStateProvider, &global),
                                sc::overrideWithValue(httpClientProvider, static_cast<files::HttpClient*>(&http)),
                                sc::overrideWithValue(core::coreHandlerProvider, &controller),
                                sc::overrideWithValue(landingProxySourceProvider, static_cast<const LandingProxySource*>(&landing)),
                                sc::overrideWithValue(setupRequestsProvider, static_cast<SetupRequests*>(&requests)),
                                sc::overrideWithValue(profileFilePickerProvider, static_cast<ProfileFilePicker*>(&picker)),
                                sc::overrideWithValue(ui::pageLinksProvider, ui::PageLinksPtr(std::make_shared<ui::PageLinks>()))};
    container = std::make_unique<sc::Container>(std::move(o));
    global.setContainer(container.get());
    container->notifier(viewSizeProvider)->setValue(ViewSize{size.width, size.height});
    kept.push_back(container->listen(profilesProvider, [](const auto&, const auto&) {}));
    kept.push_back(container->listen(appSettingProvider, [](const auto&, const auto&) {}));
    commonPrint().setSink([this](LogLevel, const QString& line) {
      if (line.contains(QStringLiteral("banner: "))) banners << line.mid(line.indexOf(QStringLiteral("banner: ")) + 8);
    });
    tessel::TesselAppSettings s = ks::testing::kitSettings(nav, look.brightness, look.glass);
    s.builder = [size](tk::BuildContext&, tk::ViewPtr child) -> tk::ViewPtr {
      return tk::mk<tessel::ViewScope>(size, size.width <= 600, tk::Size{0, 0}, child);
    };
    s.home = tk::SizedBox::expand();
    t.pumpView(tk::mk<tk::ProviderScope>(tk::mk<tessel::TesselApp>(std::move(s)), container.get()));
    settle();
  }
  ~ResourcesRig() { commonPrint().setSink({}); }

  // Runs the tap of the button whose tooltip or label is `name`; false when there is none.
  bool press(const QString& name) {
    auto found = nodes([&](const tk::SemanticsNode& n) {
      return n.config.isButton && (n.config.tooltip == name || n.config.label == name) &&
             n.config.actions.count(tk::SemanticsAction::tap);
    });
    if (found.empty()) return false;
    found.front()->config.actions.at(tk::SemanticsAction::tap)();
    settle();
    return true;
  }
  // Types into the n-th text field of the screen (in tree order).
  void enterNth(size_t n, const QString& text) {
    auto fields = t.elements(tk::test::byType<tessel::TextField>());
    ASSERT_GT(fields.size(), n);
    tk::Element* e = fields[n];
    // Taps the input line itself: a field with its message under it is taller than its input.
    t.enterText(tk::test::descendant(tk::test::byPredicate([e](tk::Element* x) { return x == e; }), tk::test::byType<tk::EditableText>()),
                text);
    settle();
  }
  // The same, counted from the last field (0: the last): a page behind a sheet may hold fields too.
  void enterFromEnd(size_t k, const QString& text) {
    auto fields = t.elements(tk::test::byType<tessel::TextField>());
    ASSERT_GT(fields.size(), k);
    enterNth(fields.size() - 1 - k, text);
  }
  QImage picture(const QString& name) {
    QImage img = t.renderToImage();
    img.save(kstest::galleryFolder(QStringLiteral("config_resources")) + "/" + name + "_" + look.suffix() + ".png");
    return img;
  }
};

}  // namespace ks::views::testing
