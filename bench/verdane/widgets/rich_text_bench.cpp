// Panel rich text: a 200 KB article resolved and sanitised, then laid out by our litehtml view
// (aim: under 30 ms together), and a scroll frame over ten open notices with tables at
// 1280 x 720, software rendering (aim: under 8 ms). The article as the knowledge page shows it:
// prepared in pieces (on a worker), then the first frame of its lazy list, the UI thread's share.
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/html_content/panel_text.h"
#include "verdane/common/html_content/sanitize.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/widgets/html_render.h"
#include "verdane/widgets/rich_text.h"
#include "verdane/widgets/rich_text_styles.h"

#include <benchmark/benchmark.h>

namespace {

using namespace ks;

// About `bytes` of Markdown: sections with a heading, paragraphs with emphasis and links, a list
// and a table each.
QString article(int bytes) {
  QString out;
  // Size is counted in UTF-16 units and tested between sections, so the text ends on a whole
  // section and may run past the target by up to one.
  for (int s = 0; out.size() < bytes; ++s) {
    out += QStringLiteral("## Section %1\n\n").arg(s);
    // The three paragraphs of a section are the same text, and their link carries the section
    // number.
    for (int p = 0; p < 3; ++p)
      out += QStringLiteral("Connect with the **client** first, then open the [guide](https://docs.example/%1) and "
                            "follow every step; the *profile* updates by itself once a day. Plain words make up "
                            "most of a help article, so this line is long enough to wrap twice.\n\n")
                 .arg(s);
    out += QStringLiteral("- First step\n- Second step with `code`\n- Third step\n\n");
    out += QStringLiteral("| Node | Region | Load |\n|---|---|---|\n| HK-%1 | Asia | 12%% |\n| JP-%1 | Asia | 40%% |\n\n").arg(s);
  }
  return out;
}

// Only the heading changes with n. The table and the paragraph are the same in each notice, so the
// cards cost about the same to lay out.
QString noticeBody(int n) {
  return QStringLiteral("## Maintenance %1\n\n| Node | Window | Note |\n|---|---|---|\n| HK-1 | 02:00-03:00 | restart |\n"
                        "| JP-2 | 03:00-04:00 | upgrade |\n| SG-3 | 04:00-05:00 | none |\n\nRead [the status page](https://status.example/) "
                        "for **updates**; the window may move by an hour.")
      .arg(n);
}

// The Markdown is built before the loop, so the time covers resolving and sanitising and not the
// making of the text.
void BM_ArticleResolveAndSanitise(benchmark::State& state) {
  const QString text = article(200 * 1024);
  for (auto _ : state) {
    const html::SanitizedHtml s = html::sanitizeHtml(html::resolveRichHtmlData(text), html::ImageMarkup::indexed);
    benchmark::DoNotOptimize(s.html.size());
  }
}
BENCHMARK(BM_ArticleResolveAndSanitise)->Unit(benchmark::kMillisecond);

// Times layout alone: the sanitised HTML and the style sheet are made once and handed to each new
// box.
void BM_ArticleLayout(benchmark::State& state) {
  tk::test::Tester t({1280, 720});  // the application and its fonts
  const QString html = html::sanitizeHtml(html::resolveRichHtmlData(article(200 * 1024)), html::ImageMarkup::indexed).html;
  auto theme = tessel::ThemeData::create({});
  const QString css = widgets::richTextStyleSheet(*theme->colorScheme(), widgets::RichTextLook::article);
  for (auto _ : state) {
    // A new box for each iteration keeps an earlier layout from being reused.
    widgets::RenderHtml box;
    box.setHtml(html);
    box.setStyleSheet(css);
    box.setBaseFont({QStringLiteral("DejaVu Sans")}, 14);
    // The width may go up to 760 and the height has no limit, so the whole article is laid out and
    // not just a screenful.
    const tk::Size size = box.getDryLayout(tk::BoxConstraints(0, 760, 0, tk::kInfinity));
    benchmark::DoNotOptimize(size.height);
  }
}
BENCHMARK(BM_ArticleLayout)->Unit(benchmark::kMillisecond);

// Takes the same look and the same 6 * 1024 argument as the first-frame benchmark below, so the
// two together describe one article.
void BM_ArticlePiecesPrepare(benchmark::State& state) {
  const QString text = article(200 * 1024);
  for (auto _ : state) {
    const auto pieces = widgets::prepareRichHtml(text, widgets::RichTextLook::article, {}, 6 * 1024);
    benchmark::DoNotOptimize(pieces.size());
  }
}
BENCHMARK(BM_ArticlePiecesPrepare)->Unit(benchmark::kMillisecond);

// The pieces are prepared before the loop because that share runs on a worker. The timed part
// builds the list and pumps it.
void BM_ArticlePiecesFirstFrame(benchmark::State& state) {
  tk::test::Tester t({1280, 720});
  tessel::ThemeDataOptions o;
  o.fontFamily = "DejaVu Sans";
  auto theme = tessel::ThemeData::create(o);
  // Shared and const, so the list builder and the pieces can hold on to the data without copying
  // the article.
  auto pieces = std::make_shared<const std::vector<html::SanitizedHtml>>(
      widgets::prepareRichHtml(article(200 * 1024), widgets::RichTextLook::article, {}, 6 * 1024));
  const tk::Fn<void(const QString&)> onLink = [](const QString&) {};
  int serial = 0;
  for (auto _ : state) {
    auto list = tk::ListView::builder(int(pieces->size()), [pieces, onLink](tk::BuildContext&, int i) -> tk::ViewPtr {
      // This shared_ptr points at one element but owns the whole vector, so a piece keeps the
      // vector alive and nothing is copied.
      auto piece = std::shared_ptr<const html::SanitizedHtml>(pieces, &(*pieces)[size_t(i)]);
      return tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(0, 20), tk::mk<widgets::RichHtmlPiece>(piece, onLink));
    });
    // The key is new on each iteration, so the old subtree is replaced and not updated. With a
    // fixed key, later rounds would measure an update and not a first frame.
    t.pumpView(tk::mk<tk::KeyedSubtree>(tk::valueKey(++serial), tk::mk<tessel::Theme>(theme, list)));
  }
  state.counters["pieces"] = double(pieces->size());
}
BENCHMARK(BM_ArticlePiecesFirstFrame)->Unit(benchmark::kMillisecond);

// Ten open notice cards in a scrolling list, as the notice page shows them.
void BM_NoticeScrollFrame(benchmark::State& state) {
  tk::test::Tester t({1280, 720});
  tessel::ThemeDataOptions o;
  o.fontFamily = "DejaVu Sans";
  auto theme = tessel::ThemeData::create(o);
  tk::Views cards;
  // All ten cards are built up front and passed to the list as children, unlike the article's lazy
  // builder.
  for (int i = 0; i < 10; ++i) {
    tk::BoxDecoration d;
    d.color = theme->colorScheme()->surfaceContainerLow;
    d.borderRadius = tk::BorderRadius::circular(16);
    auto body = tk::mk<widgets::RichHtmlView>(noticeBody(i), tk::Fn<void(const QString&)>([](const QString&) {}),
                                              widgets::RichTextLook::notice);
    cards.push_back(tk::mk<tk::Padding>(tk::EdgeInsets{16, 6, 16, 6},
                                        tk::mk<tk::DecoratedBox>(d, tk::mk<tk::Padding>(tk::EdgeInsets::all(14), body))));
  }
  auto controller = std::make_shared<tk::ScrollController>();
  auto list = tk::ListView::children(cards, controller.get());
  t.pumpView(tk::mk<tessel::Theme>(theme, list));
  t.pump();
  // Read after the first pumps, because the extent is known only once the list has been laid out.
  const double extent = controller->position().maxScrollExtent();
  double offset = 0, step = 37;
  for (auto _ : state) {
    offset += step;
    // Turns at either end and steps back inside. With an extent of 100 the offsets run 37, 74,
    // then 111, which is past the end: step becomes -37 and offset 111 - 74 = 37.
    if (offset > extent || offset < 0) {
      step = -step;
      offset += 2 * step;
    }
    controller->jumpTo(offset);
    t.pump(tk::ms(16));
  }
  // Reported so a reader can see how far the list could scroll. With an extent near zero the frame
  // time would say little about scrolling.
  state.counters["extent"] = extent;
}
BENCHMARK(BM_NoticeScrollFrame)->Unit(benchmark::kMillisecond);

}  // namespace
