#include "verdane/features/connection/exchange_menu.h"

#include "platform/base/errors.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/services/clipboard.h"
#include "tessel_ui/controls/button_glyphs.h"
#include "verdane/common/desktop/picker.h"
#include "verdane/common/modules/mitm_body.h"
#include "verdane/common/modules/mitm_builders.h"
#include "verdane/common/modules/mitm_export.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/core/core_provider.h"
#include "verdane/core/controller.h"
#include "verdane/features/mitm/module_editor.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/mitm_state.h"
#include "verdane/providers/state_global.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/record_rows.h"
#include "platform/toolkit/state/state_binding.h"

#include <QDir>
#include <QFile>

namespace ks::features {

namespace {

const QString kUrlRewrite = QStringLiteral("URL Rewrite");
const QString kMapLocal = QStringLiteral("Map Local");

GlobalState& globalOf(sc::Container& c) { return *c.read(globalStateProvider); }

RunOptions titled(const QString& title) {
  RunOptions o;
  o.title = title;
  return o;
}

// Runs a user step under the app's guard; its failure becomes an error banner.
QCoro::Task<void> guarded(sc::Container& container, QString title, std::function<QCoro::Task<void>()> op) {
  auto run = globalOf(container).safeRunVoid(std::move(op), titled(title));
  co_await std::move(run);
}

void banner(sc::Container& container, const QString& text, BannerLevel level) {
  container.read(appDialogsProvider)->showBanner(text, level);
}

QString moduleTextPath(const MitmModule& module) {
  return QDir(storage::appPath().mitmModulesDirPath()).filePath(module.fileName());
}

QString readModuleText(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw AppException(QStringLiteral("file_system"), QStringLiteral("Cannot read ") + path + QStringLiteral(": ") +
                                                          f.errorString());
  return QString::fromUtf8(f.readAll());
}

QByteArray decodedData(const MitmBody& body) { return QByteArray::fromBase64(body.data.toLatin1()); }

QCoro::Task<std::optional<QUrl>> pickerSave(QString name, QByteArray bytes) {
  desktop::Picker picker(desktop::systemFileDialogHost(), storage::appPath().downloadDirPath());
  auto saving = picker.saveFile(std::move(name), std::move(bytes));
  co_return co_await std::move(saving);
}

QCoro::Task<void> editorOpen(tk::BuildContext& ctx, OrderedMap<QString, QByteArray> attachments,
                             std::function<QString(const QString&)> edit, std::optional<MitmModule> module) {
  auto opening = openMitmModuleEditor(ctx, std::move(attachments), std::move(edit), std::move(module));
  co_await std::move(opening);
}

// Opens the editor with the line added to the module (a new one without), or, for a YAML
// module that has no sections, leaves the line on the clipboard.
QCoro::Task<void> addRule(sc::Container& container, MitmMenuAnchor anchor, QString title,
                          std::optional<MitmModule> module, QString section, QString line,
                          OrderedMap<QString, QByteArray> attachments) {
  const AppLocalizations& l = currentAppLocalizations();
  if (module) {
    const QString path = moduleTextPath(*module);
    std::optional<QString> text;
    auto reading = globalOf(container).safeRun<QString>(
        [path]() -> QCoro::Task<QString> {
          auto work = rt::inWorker([](QString p) { return readModuleText(p); }, path);
          co_return co_await std::move(work);
        },
        titled(title));
    text = co_await std::move(reading);
    if (!text) co_return;
    if (!mitmAddLine(*text, section, line)) {
      // This banner says it was copied; the usual "Copied" banner would cover it.
      auto written = tk::Clipboard::instance().setText(line);
      if (co_await std::move(written)) banner(container, l.mitmRuleCopiedForStash(), BannerLevel::info);
      co_return;
    }
  }
  tk::BuildContext* ctx = anchor ? anchor() : nullptr;
  if (!ctx) co_return;
  std::function<QString(const QString&)> edit = [section, line](const QString& loaded) {
    return mitmAddLine(loaded, section, line).value_or(loaded);
  };
  MitmExportPortsPtr ports = container.read(mitmExportPortsProvider);
  if (!ports->openModuleEditor) co_return;
  auto opening = ports->openModuleEditor(*ctx, std::move(attachments), std::move(edit), std::move(module));
  co_await std::move(opening);
}

// A row that runs `step` with the exchange the getter gives now, or says it is gone.
tessel::PopupMenuItemPtr exchangeRow(sc::Container* container, MitmExchangeGetter exchange, QString label,
                                     std::function<QCoro::Task<void>(sc::Container&, MitmExchange)> step,
                                     std::optional<tessel::PopupMenuSection> section = {}) {
  auto item = std::make_shared<tessel::PopupMenuItem>();
  item->label = label;
  item->section = std::move(section);
  item->onTap = [container, exchange, label, step] {
    auto run = [](sc::Container* c, MitmExchangeGetter get, QString title,
                  std::function<QCoro::Task<void>(sc::Container&, MitmExchange)> body) -> QCoro::Task<void> {
      std::optional<MitmExchange> current;
      auto reading = globalOf(*c).safeRun<std::optional<MitmExchange>>(
          [get]() -> QCoro::Task<std::optional<MitmExchange>> { co_return get(); }, titled(title));
      std::optional<std::optional<MitmExchange>> got = co_await std::move(reading);
      if (!got) co_return;
      current = *got;
      if (!current) {
        banner(*c, currentAppLocalizations().httpRequestCleared(), BannerLevel::info);
        co_return;
      }
      auto running = body(*c, *current);
      co_await std::move(running);
    };
    rt::spawn(run(container, exchange, label, step), label);
  };
  return item;
}

// The rows of a rule sub-menu: a new module first, then each local module.
std::vector<tessel::PopupMenuItemPtr> targetRows(
    sc::Container* container, MitmExchangeGetter exchange, const QList<MitmModule>& modules,
    std::function<QCoro::Task<void>(sc::Container&, MitmExchange, std::optional<MitmModule>)> action) {
  std::vector<tessel::PopupMenuItemPtr> rows;
  auto first = exchangeRow(container, exchange, currentAppLocalizations().mitmNewModule(),
                           [action](sc::Container& c, MitmExchange x) { return action(c, std::move(x), std::nullopt); });
  auto withGlyph = std::make_shared<tessel::PopupMenuItem>(*first);
  withGlyph->icon = tessel::ButtonGlyphs::add();
  rows.push_back(withGlyph);
  for (const MitmModule& m : modules) {
    rows.push_back(exchangeRow(container, exchange, m.name, [action, m](sc::Container& c, MitmExchange x) {
      return action(c, std::move(x), m);
    }));
  }
  return rows;
}

}  // namespace

MitmExportPortsPtr defaultMitmExportPorts(sc::Ref) {
  auto ports = std::make_shared<MitmExportPorts>();
  ports->saveFile = &pickerSave;
  ports->openModuleEditor = &editorOpen;
  return ports;
}

QList<MitmModule> localMitmModulesOf(const sc::AsyncValue<QList<MitmModule>>& modules, QList<MitmModule>& last) {
  if (modules.isLoading() || modules.hasError() || !modules.valueOrNone()) return last;
  QList<MitmModule> local;
  for (const MitmModule& m : *modules.valueOrNone())
    if (!m.url) local.append(m);
  last = local;
  return local;
}

QString mitmHarFileName(const MitmExchange& exchange) {
  const QUrl url(exchange.url);
  QString host = url.host(QUrl::FullyEncoded);
  if (host.isEmpty()) host = QStringLiteral("Kestrova");
  QString safe;
  safe.reserve(host.size());
  for (QChar ch : host) {
    const bool keep = (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') ||
                      ch == u'.' || ch == u'_' || ch == u'-';
    safe.append(keep ? ch : QChar(u'_'));
  }
  return safe + QLatin1Char('-') + QString::number(exchange.id) + QStringLiteral(".har");
}

namespace mitm_menu {

QCoro::Task<void> copyText(sc::Container& container, QString text) {
  if (widgets::Dialogs* dialogs = widgets::dialogsOf(container)) {
    auto copying = dialogs->copy(std::move(text));
    co_await std::move(copying);
    co_return;
  }
  auto written = tk::Clipboard::instance().setText(text);
  if (co_await std::move(written)) banner(container, currentAppLocalizations().copySuccess(), BannerLevel::info);
}

QCoro::Task<bool> passPrivacyGate(sc::Container& container, QString actionLabel) {
  if (container.read(mitmExportWarnedProvider)) co_return true;
  const AppLocalizations& l = currentAppLocalizations();
  std::optional<bool> answer;
  if (widgets::Dialogs* dialogs = widgets::dialogsOf(container)) {
    widgets::MessageOptions options;
    options.title = l.httpExportPrivateTitle();
    options.confirmText = actionLabel;
    auto asking = dialogs->showMessage(l.httpExportPrivate(), options);
    answer = co_await std::move(asking);
  } else {
    auto asking = container.read(appDialogsProvider)->askConfirm(l.httpExportPrivateTitle(), l.httpExportPrivate());
    answer = co_await std::move(asking);
  }
  if (answer != true) co_return false;
  container.notifier(mitmExportWarnedProvider)->accept();
  co_return true;
}

QCoro::Task<std::optional<MitmBody>> fetchBody(sc::Container& container, MitmExchange exchange, bool response) {
  const int64_t size = response ? exchange.responseSize : exchange.requestSize;
  if (size == 0 || exchange.pending) co_return std::nullopt;
  core::CoreController* core = container.read(core::coreHandlerProvider);
  auto asking = core->handler().getMitmBody(exchange.id, response);
  co_return co_await std::move(asking);
}

QCoro::Task<void> copyCurl(sc::Container& container, MitmExchange exchange) {
  const QString label = currentAppLocalizations().copyAsCurl();
  auto gate = passPrivacyGate(container, label);
  if (!co_await std::move(gate)) co_return;
  sc::Container* c = &container;
  auto run = guarded(container, label, [c, exchange]() -> QCoro::Task<void> {
    auto fetching = fetchBody(*c, exchange, false);
    std::optional<MitmBody> body = co_await std::move(fetching);
    MitmRawInput input{exchange, std::move(body)};
    auto building = rt::inWorker([](MitmRawInput in) { return mitmCurl(in.exchange, in.body); }, std::move(input));
    QString text = co_await std::move(building);
    auto copying = copyText(*c, std::move(text));
    co_await std::move(copying);
  });
  co_await std::move(run);
}

QCoro::Task<void> copyRaw(sc::Container& container, MitmExchange exchange, bool response) {
  const AppLocalizations& l = currentAppLocalizations();
  const QString label = response ? l.copyResponse() : l.copyRequest();
  auto gate = passPrivacyGate(container, label);
  if (!co_await std::move(gate)) co_return;
  sc::Container* c = &container;
  auto run = guarded(container, label, [c, exchange, response]() -> QCoro::Task<void> {
    auto fetching = fetchBody(*c, exchange, response);
    std::optional<MitmBody> body = co_await std::move(fetching);
    MitmRawInput input{exchange, std::move(body)};
    auto building = rt::inWorker(
        [response](MitmRawInput in) { return response ? mitmRawResponse(in) : mitmRawRequest(in); }, std::move(input));
    QString text = co_await std::move(building);
    auto copying = copyText(*c, std::move(text));
    co_await std::move(copying);
  });
  co_await std::move(run);
}

QCoro::Task<void> copyResponseBody(sc::Container& container, MitmExchange exchange) {
  const QString label = currentAppLocalizations().copyResponseBody();
  auto gate = passPrivacyGate(container, label);
  if (!co_await std::move(gate)) co_return;
  sc::Container* c = &container;
  auto run = guarded(container, label, [c, exchange]() -> QCoro::Task<void> {
    auto fetching = fetchBody(*c, exchange, true);
    std::optional<MitmBody> body = co_await std::move(fetching);
    if (!body) co_return;
    auto building = rt::inWorker([](MitmBody b) { return mitmBodyCopyText(b); }, std::move(*body));
    QString text = co_await std::move(building);
    auto copying = copyText(*c, std::move(text));
    co_await std::move(copying);
  });
  co_await std::move(run);
}

QCoro::Task<void> copyBase64(sc::Container& container, QByteArray bytes) {
  const QString label = currentAppLocalizations().copyAsBase64();
  auto gate = passPrivacyGate(container, label);
  if (!co_await std::move(gate)) co_return;
  sc::Container* c = &container;
  auto run = guarded(container, label, [c, bytes]() -> QCoro::Task<void> {
    auto encoding = rt::inWorker([](QByteArray b) { return QString::fromLatin1(b.toBase64()); }, bytes);
    QString text = co_await std::move(encoding);
    auto copying = copyText(*c, std::move(text));
    co_await std::move(copying);
  });
  co_await std::move(run);
}

QCoro::Task<void> exportHar(sc::Container& container, MitmExchange exchange) {
  const AppLocalizations& l = currentAppLocalizations();
  const QString label = l.exportHar();
  auto gate = passPrivacyGate(container, label);
  if (!co_await std::move(gate)) co_return;
  sc::Container* c = &container;
  auto run = guarded(container, label, [c, exchange]() -> QCoro::Task<void> {
    // Both bodies are asked for before either answer is awaited.
    auto requestFetch = fetchBody(*c, exchange, false);
    auto responseFetch = fetchBody(*c, exchange, true);
    std::optional<MitmBody> request = co_await std::move(requestFetch);
    std::optional<MitmBody> response = co_await std::move(responseFetch);
    GlobalState& g = globalOf(*c);
    MitmHarInput input{exchange, std::move(request), std::move(response),
                       g.hasPackageInfo() ? g.packageInfo().version : QString()};
    auto building = rt::inWorker([](MitmHarInput in) { return mitmHar(in).toUtf8(); }, std::move(input));
    QByteArray bytes = co_await std::move(building);
    MitmExportPortsPtr ports = c->read(mitmExportPortsProvider);
    auto saving = ports->saveFile(mitmHarFileName(exchange), std::move(bytes));
    const std::optional<QUrl> where = co_await std::move(saving);
    if (where) banner(*c, currentAppLocalizations().exportSuccess(), BannerLevel::success);
  });
  co_await std::move(run);
}

QCoro::Task<void> addRejectRule(sc::Container& container, MitmMenuAnchor anchor, MitmExchange exchange,
                                std::optional<MitmModule> module) {
  const QString target = exchange.originalUrl.isEmpty() ? exchange.url : exchange.originalUrl;
  auto adding = addRule(container, std::move(anchor), currentAppLocalizations().mitmAddRejectRule(), std::move(module),
                        kUrlRewrite, mitmRejectLine(target), {});
  co_await std::move(adding);
}

QCoro::Task<void> addMapLocalRule(sc::Container& container, MitmMenuAnchor anchor, MitmExchange exchange,
                                  std::optional<MitmModule> module) {
  const QString label = currentAppLocalizations().mitmAddMapLocalRule();
  std::optional<MitmBody> body;
  sc::Container* c = &container;
  auto fetching = globalOf(container).safeRun<std::optional<MitmBody>>(
      [c, exchange]() -> QCoro::Task<std::optional<MitmBody>> {
        auto f = fetchBody(*c, exchange, true);
        co_return co_await std::move(f);
      },
      titled(label));
  std::optional<std::optional<MitmBody>> fetched = co_await std::move(fetching);
  if (!fetched) co_return;
  body = *fetched;
  // A cut or still-encoded body would be served wrong, so the rule then carries no file.
  QByteArray bytes;
  if (body && !body->truncated && body->encoding.isEmpty()) bytes = decodedData(*body);
  std::optional<QString> name;
  if (!bytes.isEmpty()) {
    QSet<QString> taken;
    if (module)
      for (const auto& [key, value] : mitmAttachments(module->url, module->resources)) taken.insert(key);
    name = mitmAttachmentName(exchange.url, taken);
  }
  if (!anchor || !anchor()) co_return;
  const QString line = mitmMapLocalLine(exchange.url, mitmHeaderValue(exchange.responseHeader, QStringLiteral("Content-Type")),
                                        name, int(exchange.status));
  OrderedMap<QString, QByteArray> attachments;
  if (name) attachments.insert(*name, bytes);
  auto adding = addRule(container, std::move(anchor), label, std::move(module), kMapLocal, line, std::move(attachments));
  co_await std::move(adding);
}

}  // namespace mitm_menu

std::vector<tessel::PopupMenuItemPtr> mitmExchangeMenuItems(tk::BuildContext& ctx, MitmMenuAnchor anchor,
                                                            MitmExchangeGetter exchange,
                                                            const QList<MitmModule>& localModules, bool pending,
                                                            int64_t responseSize, int64_t status, const QString& url) {
  const AppLocalizations& l = currentAppLocalizations();
  sc::Container* c = tk::ProviderScope::containerOf(ctx);
  std::vector<tessel::PopupMenuItemPtr> items;
  items.push_back(widgets::copyMenuItem(ctx, l.copyLink(), url));
  if (!c) return items;
  items.push_back(exchangeRow(c, exchange, l.copyAsCurl(), &mitm_menu::copyCurl));
  items.push_back(exchangeRow(c, exchange, l.copyRequest(), [](sc::Container& k, MitmExchange x) {
    return mitm_menu::copyRaw(k, std::move(x), false);
  }));
  if (status != 0)
    items.push_back(exchangeRow(c, exchange, l.copyResponse(), [](sc::Container& k, MitmExchange x) {
      return mitm_menu::copyRaw(k, std::move(x), true);
    }));
  if (!pending && responseSize > 0)
    items.push_back(exchangeRow(c, exchange, l.copyResponseBody(), &mitm_menu::copyResponseBody));
  items.push_back(exchangeRow(c, exchange, l.exportHar(), &mitm_menu::exportHar));
  {
    auto reject = std::make_shared<tessel::PopupMenuItem>();
    reject->label = l.mitmAddRejectRule();
    reject->section = tessel::PopupMenuSection{};
    reject->children = targetRows(c, exchange, localModules,
                                  [anchor](sc::Container& k, MitmExchange x, std::optional<MitmModule> m) {
                                    return mitm_menu::addRejectRule(k, anchor, std::move(x), std::move(m));
                                  });
    items.push_back(reject);
  }
  if (!pending && status != 0) {
    auto mapLocal = std::make_shared<tessel::PopupMenuItem>();
    mapLocal->label = l.mitmAddMapLocalRule();
    mapLocal->children = targetRows(c, exchange, localModules,
                                    [anchor](sc::Container& k, MitmExchange x, std::optional<MitmModule> m) {
                                      return mitm_menu::addMapLocalRule(k, anchor, std::move(x), std::move(m));
                                    });
    items.push_back(mapLocal);
  }
  return items;
}

}  // namespace ks::features
