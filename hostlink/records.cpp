#include "hostlink/records.h"
#include <algorithm>

namespace ks::hostlink {

WindowPoint WindowPoint::read(Reader& r) {
  WindowPoint p;
  p.x = r.f64();
  p.y = r.f64();
  return p;
}

WindowBounds WindowBounds::read(Reader& r) {
  WindowBounds b;
  b.x = r.f64();
  b.y = r.f64();
  b.width = r.f64();
  b.height = r.f64();
  return b;
}

void WindowBounds::write(Writer& w) const { w.f64(x).f64(y).f64(width).f64(height); }

WindowDisplay WindowDisplay::read(Reader& r) {
  WindowDisplay d;
  d.bounds = WindowBounds::read(r);
  d.workArea = WindowBounds::read(r);
  d.scale = r.f64();
  d.isPrimary = r.boolean();
  return d;
}

void WindowDisplay::write(Writer& w) const {
  bounds.write(w);
  workArea.write(w);
  w.f64(scale).boolean(isPrimary);
}

NetworkState NetworkState::read(Reader& r) {
  NetworkState s;
  s.wifi = r.boolean();
  s.vpn = r.boolean();
  return s;
}

TrayImage TrayImage::read(Reader& r) {
  TrayImage i;
  i.assetPath = r.text();
  int32_t n = r.i32();
  for (int32_t k = 0; k < n; ++k) i.images.append(r.bytes());
  i.flag = r.boolean();
  i.size = r.u32();
  i.placement = readEnum<TrayIconPlacement>(r);
  return i;
}

void TrayImage::write(Writer& w) const {
  w.text(assetPath);
  w.u32(uint32_t(images.size()));
  for (const auto& b : images) w.bytes(b);
  w.boolean(flag).u32(size);
  writeEnum(w, placement);
}

size_t TrayImage::hashCode() const {
  size_t h = qHash(assetPath) ^ qHash(flag) ^ qHash(size) ^ qHash(int(placement));
  for (const auto& b : images) h ^= qHash(b);
  return h;
}

namespace {
bool sameItems(const QList<TrayItem>& a, const QList<TrayItem>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TrayItem& x, const TrayItem& y) { return x == y; });
}
}  // namespace

bool operator==(const TrayItem& a, const TrayItem& b) {
  return a.id == b.id && a.kind == b.kind && a.label == b.label && a.detail == b.detail && a.enabled == b.enabled &&
         a.checked == b.checked && sameItems(a.children, b.children);
}

bool operator==(const TrayContent& a, const TrayContent& b) {
  return a.id == b.id && a.image == b.image && a.tooltip == b.tooltip && a.title == b.title && sameItems(a.items, b.items);
}

size_t TrayItem::hashCode() const {
  size_t h = qHash(id) ^ qHash(int(kind)) ^ qHash(label) ^ (detail ? qHash(*detail) : 0) ^ qHash(enabled) ^
             qHash(checked);
  for (const auto& c : children) h ^= c.hashCode();
  return h;
}

TrayItem TrayItem::read(Reader& r) {
  TrayItem i;
  i.id = r.u32();
  i.kind = readEnum<TrayItemKind>(r);
  i.label = r.text();
  i.detail = r.optText();
  i.enabled = r.boolean();
  i.checked = r.boolean();
  i.children = readList<TrayItem>(r);
  return i;
}

void TrayItem::write(Writer& w) const {
  w.u32(id);
  writeEnum(w, kind);
  w.text(label).optText(detail).boolean(enabled).boolean(checked);
  w.u32(uint32_t(children.size()));
  for (const auto& c : children) c.write(w);
}

size_t TrayContent::hashCode() const {
  size_t h = qHash(id) ^ image.hashCode() ^ qHash(tooltip) ^ qHash(title);
  for (const auto& i : items) h ^= i.hashCode();
  return h;
}

TrayContent TrayContent::read(Reader& r) {
  TrayContent c;
  c.id = r.text();
  c.image = TrayImage::read(r);
  c.tooltip = r.text();
  c.title = r.text();
  c.items = readList<TrayItem>(r);
  return c;
}

void TrayContent::write(Writer& w) const {
  w.text(id);
  image.write(w);
  w.text(tooltip).text(title);
  w.u32(uint32_t(items.size()));
  for (const auto& i : items) i.write(w);
}

TraySignal TraySignal::read(Reader& r) {
  TraySignal s;
  s.kind = readEnum<TraySignalKind>(r);
  s.itemId = r.u32();
  return s;
}

void TraySignal::write(Writer& w) const {
  writeEnum(w, kind);
  w.u32(itemId);
}

NativeFoldRange NativeFoldRange::read(Reader& r) {
  NativeFoldRange f;
  f.startLine = r.i32();
  f.endLine = r.i32();
  return f;
}

GuideBlock GuideBlock::read(Reader& r) {
  GuideBlock g;
  g.startLine = r.i32();
  g.endLine = r.i32();
  g.indentLevel = r.i32();
  g.leadingSpaces = r.i32();
  return g;
}

QList<QString> readTextList(Reader& r) {
  int32_t n = r.i32();
  if (n < 0) throw FormatError(QStringLiteral("A native list has a negative count"));
  QList<QString> out;
  for (int32_t i = 0; i < n; ++i) out.append(r.text());
  return out;
}

}  // namespace ks::hostlink
