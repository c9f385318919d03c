// The custom proxies page and the proxy editor over a real database: rows with names as stored
// (emoji, empty), selection and the delete question, the editor's sections with its
// secrets masked; pictures of each state, light and dark, glass off and on.
#include "platform/toolkit/widgets/constrained_box.h"
#include "tessel_ui/controls/checkbox.h"
#include "tessel_ui/controls/reorder_listener.h"
#include "tessel_ui/overlays/text_field.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "verdane/ui/scaffold.h"
#include "tests/verdane/views/profiles/rules/rules_rig.h"
#include "verdane/providers/custom_data.h"
#include "verdane/views/profiles/proxies/custom_proxies_view.h"
#include "verdane/views/profiles/proxies/custom_proxy_editor.h"

#include <gtest/gtest.h>

namespace ks::views {
namespace {

using testing::Look;
using testing::RulesRig;

const QString kSecret = QStringLiteral("pa55-w0rd-secret");

CustomProxy stored(int64_t id, const QString& name, const QString& type, const QString& order, Json extra = Json::object()) {
  CustomProxy p;
  p.id = id;
  p.definition = Json{{"name", name.toStdString()}, {"type", type.toStdString()}, {"server", "hk.example.com"}, {"port", 443}};
  for (auto it = extra.begin(); it != extra.end(); ++it) p.definition[it.key()] = it.value();
  p.order = order;
  return p;
}

void seed(db::Database& d) {
  d.customProxiesDao().put(stored(1, QStringLiteral("🇭🇰 Hong Kong 01"), "trojan", "a0", {{"password", kSecret.toStdString()}}));
  d.customProxiesDao().put(stored(2, QStringLiteral("Tokyo"), "vless", "a1", {{"uuid", "b831381d-6324-4d53-ad4f-8cda48b30811"}}));
  d.customProxiesDao().put(stored(3, QString(), "ss", "a2", {{"cipher", "aes-128-gcm"}, {"password", "x"}}));
}

QImage picture(RulesRig& rig, const QString& name) {
  QImage img = rig.t.renderToImage();
  img.save(kstest::galleryFolder(QStringLiteral("profiles_proxies")) + "/" + name + "_" + rig.look.suffix() + ".png");
  return img;
}

class CustomProxiesPages : public ::testing::TestWithParam<Look> {};

// The lists the page reads, loaded before it opens (the database answers on the Qt loop).
void preload(RulesRig& rig) {
  rig.kept.push_back(rig.container->listen(customProxiesProvider, [](const auto&, const auto&) {}));
  rig.kept.push_back(rig.container->listen(customGroupNamesProvider, [](const auto&, const auto&) {}));
  rig.kept.push_back(rig.container->listen(customProxyListIssuesProvider, [](const auto&, const auto&) {}));
  rig.settle();
}

// The proxies page with the editor of a new proxy open over it; the page's push, which ends when it closes.
rt::Future<std::any> openNewProxyEditor(RulesRig& rig) {
  preload(rig);
  auto pushed = rig.push(tk::mk<CustomProxiesView>());
  openCustomProxyEditor(*rig.t.elements(tk::test::byText(QStringLiteral("Proxies"))).front(), std::nullopt);
  rig.settle();
  return pushed;
}

QStringList storedNames(RulesRig& rig) {
  const QList<CustomProxy> all = rig.onDb([](db::Database& d) { return d.customProxiesDao().query(); });
  QStringList out;
  for (const auto& p : all) out << p.name();
  return out;
}

TEST_P(CustomProxiesPages, ListSelectAndDelete) {
  RulesRig rig({800, 600}, GetParam(), seed);
  preload(rig);
  auto pushed = rig.push(tk::mk<CustomProxiesView>());
  (void)pushed;
  // Names reach the row as stored; an empty one reads "-" and carries its issue mark.
  EXPECT_TRUE(rig.shows(QStringLiteral("🇭🇰 Hong Kong 01")));
  EXPECT_TRUE(rig.shows(QStringLiteral("Tokyo")));
  EXPECT_TRUE(rig.shows(QStringLiteral("-")));
  EXPECT_TRUE(rig.labelled(QStringLiteral("Tokyo, vless")));
  const QImage list = picture(rig, "custom_proxies_list");
  const tk::Rect tokyo = rig.labelled(QStringLiteral("Tokyo, vless"))->rect;
  EXPECT_GT(tokyo.height(), 40);
  // The error row is tinted apart from a plain one.
  const tk::Rect unnamed = rig.labelled(QStringLiteral("-, ss"))->rect;
  EXPECT_NE(tk::test::pixelAt(list, {unnamed.left + 30, unnamed.top + 4}), tk::test::pixelAt(list, {tokyo.left + 30, tokyo.top + 4}));

  // Select two rows by their check boxes: selection mode shows delete.
  auto boxes = rig.t.elements(tk::test::byType<tessel::Checkbox>());
  ASSERT_EQ(boxes.size(), 3u);
  for (int i : {1, 2}) {
    tk::Element* e = boxes[size_t(i)];
    rig.t.tapAt(rig.t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; })).center());
    rig.settle();
  }
  auto selected = rig.nodes([](const tk::SemanticsNode& n) { return n.config.isChecked == true; });
  EXPECT_GE(selected.size(), 2u);
  picture(rig, "custom_proxies_selecting");
  // The first back action only clears the selection; the page stays.
  tk::NavigatorState& nav = *rig.nav->currentState();
  auto leaving = nav.maybePop();
  (void)leaving;
  rig.settle();
  EXPECT_TRUE(rig.shows(QStringLiteral("Tokyo")));
  EXPECT_TRUE(rig.nodes([](const tk::SemanticsNode& n) { return n.config.isChecked == true; }).empty());
  for (int i : {1, 2}) {
    boxes = rig.t.elements(tk::test::byType<tessel::Checkbox>());
    tk::Element* e = boxes[size_t(i)];
    rig.t.tapAt(rig.t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; })).center());
    rig.settle();
  }
  ASSERT_TRUE(rig.press(QStringLiteral("Delete")));
  EXPECT_TRUE(rig.shows(QStringLiteral("Are you sure you want to delete the selected Proxies?")));
  picture(rig, "custom_proxies_delete_question");
  rig.tapText(QStringLiteral("Delete"));
  rig.settle();
  EXPECT_EQ(storedNames(rig), (QStringList{QStringLiteral("🇭🇰 Hong Kong 01")}));
}

TEST_P(CustomProxiesPages, EditorSectionsAndMaskedSecrets) {
  RulesRig rig({800, 900}, GetParam(), seed);
  preload(rig);
  auto pushed = rig.push(tk::mk<CustomProxiesView>());
  (void)pushed;
  rig.tapText(QStringLiteral("🇭🇰 Hong Kong 01"));
  rig.settle();
  EXPECT_TRUE(rig.shows(QStringLiteral("Edit proxy")));
  for (const char* section : {"Basic info", "Authentication", "Options", "Action"}) EXPECT_TRUE(rig.shows(QLatin1String(section))) << section;
  EXPECT_TRUE(rig.shows(QStringLiteral("Add setting")));
  // Quick edit and save are the bar's two actions; the sheet has no foot row.
  for (const char* tooltip : {"Quick edit", "Save"})
    EXPECT_EQ(rig.nodes([tooltip](const tk::SemanticsNode& n) { return n.config.isButton && n.config.tooltip == QLatin1String(tooltip); }).size(),
              1u)
        << tooltip;
  EXPECT_FALSE(rig.shows(QStringLiteral("Cancel")));
  // The password is on the form but neither drawn as text nor published to assistive technology.
  EXPECT_FALSE(rig.shows(kSecret));
  EXPECT_TRUE(rig.nodes([](const tk::SemanticsNode& n) {
                   return n.config.value.contains(kSecret) || n.config.label.contains(kSecret);
                 }).empty());
  picture(rig, "custom_proxy_editor");
}

// Every value the core refuses to miss reads "Required", the cipher's picker too; a refused save
// marks the rows at fault and brings the first into view with the focus in its input.
TEST(CustomProxyEditor, RequiredValuesSayRequiredAndARefusedSaveFocusesTheFirstAtFault) {
  RulesRig rig({800, 600}, Look{}, [](db::Database&) {});
  auto pushed = openNewProxyEditor(rig);
  (void)pushed;
  ASSERT_TRUE(rig.shows(QStringLiteral("Add proxy")));
  // ss asks for server, port, cipher and password; nothing of them reads optional.
  EXPECT_EQ(rig.t.elements(tk::test::byText(QStringLiteral("Required"))).size(), 4u);
  EXPECT_FALSE(rig.shows(QStringLiteral("Optional")));
  picture(rig, "custom_proxy_editor_new");

  // The focused input sits in the row titled `title`.
  auto focusedIn = [&rig](const QString& title) {
    tk::FocusNode* f = tk::FocusManager::instance().primaryFocus();
    if (!f || !rig.shows(title)) return false;
    const tk::Rect row = rig.t.globalRect(tk::test::byText(title));
    return std::abs(f->rect().center().dy - row.center().dy) < 16 && f->rect().left > row.right;
  };
  auto refusedSave = [&rig] {
    EXPECT_TRUE(rig.press(QStringLiteral("Save")));
    EXPECT_TRUE(rig.shows(QStringLiteral("Can't save")));
    rig.tapText(QStringLiteral("Confirm"));
    rig.settle();
    EXPECT_FALSE(rig.shows(QStringLiteral("Can't save")));
  };
  tk::Element* nameField = rig.t.elements(tk::test::byType<tk::EditableText>()).front();
  rig.t.enterText(tk::test::byPredicate([nameField](tk::Element* e) { return e == nameField; }), QStringLiteral("Edge"));
  rig.settle();
  if (tk::FocusNode* f = tk::FocusManager::instance().primaryFocus()) f->unfocus();
  rig.settle();
  refusedSave();
  EXPECT_TRUE(focusedIn(QStringLiteral("Server")));
  // Every required row left empty now says so, the cipher's picker too.
  for (const char* title : {"Server", "Port", "Cipher", "Password"}) {
    const tk::SemanticsNode* row = rig.labelled(QLatin1String(title));
    ASSERT_TRUE(row) << title;
    EXPECT_EQ(row->config.hint, QStringLiteral("Required")) << title;
  }
  picture(rig, "custom_proxy_editor_refused");
  EXPECT_TRUE(storedNames(rig).isEmpty());
}

// A secret row keeps at most 512 characters and shows them in clear only after its eye button,
// whose tooltip then offers to hide them again.
TEST(CustomProxyEditor, ASecretKeepsAtMost512CharactersAndItsEyeShowsIt) {
  RulesRig rig({800, 900}, Look{}, seed);
  preload(rig);
  auto pushed = rig.push(tk::mk<CustomProxiesView>());
  (void)pushed;
  rig.tapText(QStringLiteral("🇭🇰 Hong Kong 01"));
  rig.settle();
  auto masked = [&rig] {
    std::vector<tk::Element*> out;
    for (tk::Element* e : rig.t.elements(tk::test::byType<tk::EditableText>()))
      if (static_cast<const tk::EditableText&>(e->view()).obscureText) out.push_back(e);
    return out;
  };
  auto eye = [&rig](const char* tooltip) {
    return rig.nodes([tooltip](const tk::SemanticsNode& n) {
      return n.config.tooltip == QLatin1String(tooltip) && n.config.actions.count(tk::SemanticsAction::tap);
    });
  };
  ASSERT_EQ(masked().size(), 1u) << "the password";
  tk::Element* secret = masked().front();
  tk::TextEditingController* controller = static_cast<const tk::EditableText&>(secret->view()).controller;
  rig.t.enterText(tk::test::byPredicate([secret](tk::Element* e) { return e == secret; }), QString(600, u'k'));
  rig.settle();
  EXPECT_EQ(controller->text(), QString(512, u'k'));
  EXPECT_TRUE(eye("Hide password").empty());
  auto show = eye("Show password");
  ASSERT_EQ(show.size(), 1u);
  show.front()->config.actions.at(tk::SemanticsAction::tap)();
  rig.settle();
  EXPECT_TRUE(masked().empty()) << "shown in clear";
  EXPECT_EQ(eye("Hide password").size(), 1u);
  EXPECT_TRUE(eye("Show password").empty());
}

// A proxy with a list-valued field (ALPN) and a map-valued one (the WebSocket headers, whose
// Host has a field of its own).
void seedFields(db::Database& d) {
  d.customProxiesDao().put(stored(4, QStringLiteral("Edge"), "vless", "a0",
                                  {{"uuid", "b831381d-6324-4d53-ad4f-8cda48b30811"},
                                   {"network", "ws"},
                                   {"alpn", Json::array({"h2", "http/1.1"})},
                                   {"ws-opts", {{"path", "/ws"}, {"headers", {{"Host", "cdn.example"}, {"X-Id", "7"}}}}}}));
}

TEST(ProxyFieldPages, ListAndMapFieldsOpenTheirOwnPagesWhoseEditsTheFormHolds) {
  RulesRig rig({800, 1000}, Look{}, seedFields);
  preload(rig);
  auto pushed = rig.push(tk::mk<CustomProxiesView>());
  (void)pushed;
  rig.tapText(QStringLiteral("Edge"));
  ASSERT_TRUE(rig.shows(QStringLiteral("Edit proxy")));
  // Scrolls the form until the row titled `text` stands in the sheet's visible part.
  auto reveal = [&](const QString& text) {
    for (int i = 0; i < 30; ++i) {
      auto found = rig.t.elements(tk::test::byText(text));
      if (!found.empty()) {
        tk::Element* e = found.back();
        const double y = rig.t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; })).center().dy;
        if (y > 170 && y < 660) return;
        rig.t.scroll({400, 420}, {0, y < 170 ? -100.0 : 100.0});
      } else {
        rig.t.scroll({400, 420}, {0, 100});
      }
      rig.settle();
    }
    ADD_FAILURE() << "no row " << text.toStdString();
  };

  // The list: its values as rows; an added value joins them and the form counts three.
  reveal(QStringLiteral("ALPN"));
  rig.tapText(QStringLiteral("ALPN"));
  EXPECT_TRUE(rig.shows(QStringLiteral("h2")));
  EXPECT_TRUE(rig.shows(QStringLiteral("http/1.1")));
  picture(rig, "proxy_values_page");
  // The page's own add button: the list page under the sheet has one too.
  auto adds = rig.nodes([](const tk::SemanticsNode& n) {
    return n.config.isButton && n.config.tooltip == "Add" && n.config.actions.count(tk::SemanticsAction::tap);
  });
  ASSERT_FALSE(adds.empty());
  adds.back()->config.actions.at(tk::SemanticsAction::tap)();
  rig.settle();
  ASSERT_TRUE(rig.shows(QStringLiteral("Quick edit"))) << "the add menu offers the quick edit too";
  rig.tapText(QStringLiteral("Add"));
  picture(rig, "proxy_value_dialog");
  // The dialog's field is the last one; the form's stay below it.
  auto fields = rig.t.elements(tk::test::byType<tessel::TextField>());
  ASSERT_FALSE(fields.empty());
  tk::Element* field = fields.back();
  rig.t.enterText(tk::test::byPredicate([field](tk::Element* x) { return x == field; }), QStringLiteral("h3"));
  rig.settle();
  rig.tapText(QStringLiteral("Confirm"));
  EXPECT_TRUE(rig.shows(QStringLiteral("h3")));
  rig.nav->currentState()->maybePop();
  rig.settle();
  EXPECT_TRUE(rig.shows(QStringLiteral("3 items")));

  // The map: its own keys with their values; the Host that has its own field stays off the page.
  reveal(QStringLiteral("WebSocket Headers"));
  rig.tapText(QStringLiteral("WebSocket Headers"));
  EXPECT_TRUE(rig.shows(QStringLiteral("X-Id")));
  EXPECT_TRUE(rig.shows(QStringLiteral("7")));
  EXPECT_FALSE(rig.shows(QStringLiteral("cdn.example")));
  picture(rig, "proxy_entries_page");
  rig.nav->currentState()->maybePop();
  rig.settle();

  // Back on the form, which holds the edits (the rig has no core, so its save stays blocked).
  EXPECT_TRUE(rig.shows(QStringLiteral("Edit proxy")));
  EXPECT_TRUE(rig.shows(QStringLiteral("3 items")));
}

// With no proxy the page says so under the proxies picture and offers the add button there.
TEST_P(CustomProxiesPages, TheEmptyPageOffersItsAddButton) {
  RulesRig rig({800, 600}, GetParam(), [](db::Database&) {});
  preload(rig);
  auto pushed = rig.push(tk::mk<CustomProxiesView>());
  (void)pushed;
  EXPECT_TRUE(rig.shows(QStringLiteral("No Proxies yet")));
  auto adds = rig.nodes([](const tk::SemanticsNode& n) {
    return n.config.isButton && n.config.label == "Add" && n.config.actions.count(tk::SemanticsAction::tap);
  });
  ASSERT_FALSE(adds.empty()) << "no add button under the empty status";
  const QImage empty = picture(rig, "custom_proxies_empty");
  // The picture stands above the texts, in ink that differs from the page.
  auto texts = rig.t.elements(tk::test::byText(QStringLiteral("No Proxies yet")));
  ASSERT_FALSE(texts.empty());
  tk::Element* e = texts.front();
  const tk::Rect label = rig.t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; }));
  const tk::Color page = tk::test::pixelAt(empty, {20, label.center().dy});
  int inked = 0;
  for (double y = label.top - 90; y < label.top - 10; y += 2)
    for (double x = label.center().dx - 30; x < label.center().dx + 30; x += 2)
      if (std::abs(tk::test::pixelAt(empty, {x, y}).r - page.r) + std::abs(tk::test::pixelAt(empty, {x, y}).b - page.b) > 0.15) ++inked;
  EXPECT_GT(inked, 20) << "no picture above the empty status";
  adds.front()->config.actions.at(tk::SemanticsAction::tap)();
  rig.settle();
  EXPECT_TRUE(rig.shows(QStringLiteral("Add proxy"))) << "the editor of a new proxy did not open";
  picture(rig, "custom_proxies_empty_add");
}

// Scrolled up, the Add proxy form passes under the sheet's title bar faded: beside the title
// nothing of it is as dark as the form's own text below the bar.
TEST_P(CustomProxiesPages, TheScrolledAddFormStaysOutOfTheTitleBar) {
  RulesRig rig({800, 600}, GetParam(), [](db::Database&) {});
  auto pushed = openNewProxyEditor(rig);
  (void)pushed;
  ASSERT_TRUE(rig.shows(QStringLiteral("Add proxy")));
  const tk::Rect title = rig.t.globalRect(tk::test::byText(QStringLiteral("Add proxy")));
  // The sheet's bar: 48 tall between spacers of 10, the title in its middle.
  const double barBottom = title.center().dy + 34;
  const QImage before = picture(rig, "custom_proxy_add_top");
  rig.t.scroll({title.center().dx, barBottom + 120}, {0, 110});
  rig.settle();
  const QImage after = picture(rig, "custom_proxy_add_scrolled");
  // The form did move under the bar.
  const tk::Rect basic = rig.t.globalRect(tk::test::byText(QStringLiteral("Basic info")));
  ASSERT_LT(basic.top, barBottom) << "the form did not scroll under the bar";
  // The contrast of a pixel against the page's surface beside it; under the bar, how far the
  // scroll changed a pixel (the bar's own buttons stay as they were).
  const tk::Color surface = tk::test::pixelAt(after, {title.left - 140, barBottom + 200});
  auto contrast = [&](const tk::Color& c) {
    return std::max({std::abs(c.r - surface.r), std::abs(c.g - surface.g), std::abs(c.b - surface.b)});
  };
  double underBar = 0;
  // The title's own line, where the bar's scrim is solid (it fades out below the bar).
  for (double y = title.top; y < title.bottom; y += 1)
    for (double x = title.left - 130; x < title.left - 12; x += 2) {
      const tk::Color a = tk::test::pixelAt(before, {x, y}), b = tk::test::pixelAt(after, {x, y});
      underBar = std::max(underBar, std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}));
    }
  const tk::Rect server = rig.t.globalRect(tk::test::byText(QStringLiteral("Server")));
  double text = 0;
  for (double y = server.top; y < server.bottom; y += 1)
    for (double x = server.left; x < server.right; x += 1) text = std::max(text, contrast(tk::test::pixelAt(after, {x, y})));
  EXPECT_LT(underBar, text * 0.6) << "the form shows under the bar as strongly as below it (" << underBar << " vs " << text << ")";
}

// An EasyTier proxy's network section lists its peers and exit nodes, each a list of its own.
TEST(ProxyFieldPages, EasyTierNetworkHasPeersAndExitNodes) {
  RulesRig rig({800, 1000}, Look{}, [](db::Database& d) {
    CustomProxy p;
    p.id = 9;
    p.definition = Json{{"name", "Mesh"}, {"type", "easytier"}, {"network-name", "home"},
                        {"peers", Json::array({"tcp://peer.example:11010", "udp://peer2.example:11010"})},
                        {"exit-nodes", Json::array({"10.144.0.1"})}};
    p.order = "a0";
    d.customProxiesDao().put(p);
  });
  preload(rig);
  auto pushed = rig.push(tk::mk<CustomProxiesView>());
  (void)pushed;
  rig.tapText(QStringLiteral("Mesh"));
  ASSERT_TRUE(rig.shows(QStringLiteral("Edit proxy")));
  for (const char* row : {"Network", "Network name", "Peers", "Virtual IPv4", "Exit nodes"}) EXPECT_TRUE(rig.shows(QLatin1String(row))) << row;
  EXPECT_TRUE(rig.shows(QStringLiteral("2 items")));
  EXPECT_TRUE(rig.shows(QStringLiteral("1 item")));
  EXPECT_FALSE(rig.shows(QStringLiteral("Server")));
  picture(rig, "custom_proxy_easytier");
  rig.tapText(QStringLiteral("Peers"));
  EXPECT_TRUE(rig.shows(QStringLiteral("tcp://peer.example:11010")));
  picture(rig, "custom_proxy_easytier_peers");
}

// Rows take the height of their content: at a large text scale a row grows past 64 instead of
// being squeezed into it.
TEST(CustomProxiesList, RowsGrowWithTheirText) {
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    RulesRig rig({800, 900}, Look{}, seed);
    rig.t.setTextScale(scale);
    preload(rig);
    auto pushed = rig.push(tk::mk<CustomProxiesView>());
    (void)pushed;
    ASSERT_TRUE(rig.shows(QStringLiteral("Tokyo")));
    const double step = rig.t.globalRect(tk::test::byText(QStringLiteral("Tokyo"))).top -
                        rig.t.globalRect(tk::test::byText(QStringLiteral("🇭🇰 Hong Kong 01"))).top;
    if (scale > 1) EXPECT_GT(step, 64);
    else EXPECT_GE(step, 60);
  }
}

// Any typed text is a search, blanks too: rows cannot be dragged then, though a text of
// blanks still lists every proxy.
TEST(CustomProxiesList, ATypedTextStopsDraggingEvenWhenItIsOnlyBlanks) {
  struct Case {
    QString text;
    size_t rows, draggable;
  };
  for (const Case& c : {Case{QString(), 3, 3}, Case{QStringLiteral("   "), 3, 0}, Case{QStringLiteral("tokyo"), 1, 0}}) {
    SCOPED_TRACE(c.text.toStdString());
    RulesRig rig({800, 600}, Look{}, seed);
    preload(rig);
    auto pushed = rig.push(tk::mk<CustomProxiesView>());
    (void)pushed;
    auto* e = rig.t.element(tk::test::byType<ui::Scaffold>());
    ASSERT_TRUE(e);
    const auto& scaffold = static_cast<const ui::Scaffold&>(e->view());
    ASSERT_TRUE(scaffold.searchState);
    scaffold.searchState->onSearch(c.text);
    rig.settle();
    EXPECT_EQ(rig.t.elements(tk::test::byType<tessel::Checkbox>()).size(), c.rows);
    EXPECT_EQ(rig.t.elements(tk::test::byType<tessel::ReorderDragStartListener>()).size(), c.draggable);
  }
}

INSTANTIATE_TEST_SUITE_P(Looks, CustomProxiesPages,
                         ::testing::Values(Look{tessel::Brightness::light, false}, Look{tessel::Brightness::dark, false},
                                           Look{tessel::Brightness::light, true}, Look{tessel::Brightness::dark, true}),
                         [](const auto& info) { return info.param.suffix().toStdString(); });

}  // namespace
}  // namespace ks::views
