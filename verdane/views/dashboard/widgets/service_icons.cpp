/*
 * Builds small SVG marks as text and turns them into shared pictures. serviceIconOf maps a target
 * to its icon name, serviceIconSvg picks or assembles the SVG for that name, and the parsed result
 * stays in a static map for the life of the process. The marks paint with currentColor, so one
 * parsed picture serves every tint.
 */
#include "verdane/views/dashboard/widgets/service_icons.h"

#include "platform/base/logger.h"
#include <QHash>

namespace ks::views {

namespace {

// A mark on a 24-unit canvas: a frame (circle, rounded square or none) and one or two letters.
enum class Frame { circle, square, none };

// The letters go into the XML unescaped, so they must not hold characters such as "<" or "&".
// Sizes are in units of the 24-unit canvas.
QByteArray mark(Frame frame, const char* letters, double size = 11) {
  QByteArray shape;
  switch (frame) {
    case Frame::circle:
      shape = R"(<circle cx="12" cy="12" r="10" fill="none" stroke="currentColor" stroke-width="2"/>)";
      break;
    case Frame::square:
      shape = R"(<rect x="2" y="2" width="20" height="20" rx="6" fill="none" stroke="currentColor" stroke-width="2"/>)";
      break;
    case Frame::none:
      break;
  }
  // SVG places text by its baseline, so the baseline is pushed below the middle by 0.36 of the
  // font size to centre capitals by eye: size 11 gives y 15.96, size 22 gives 19.92.
  const QByteArray text = QByteArray(R"(<text x="12" y=")") + QByteArray::number(12 + size * 0.36, 'f', 2) +
                          R"(" font-family="DejaVu Sans" font-weight="bold" font-size=")" + QByteArray::number(size) +
                          R"(" text-anchor="middle" fill="currentColor">)" + letters + "</text>";
  return R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)" + shape + text +
         "</svg>";
}

// The play shape cut out of a filled frame: the frame in the current colour with a hole.
QByteArray playMark() {
  // The triangle lies inside the frame in the same path, and the even-odd rule leaves a doubly
  // enclosed area unfilled, so the background shows through it.
  return R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)"
         R"(<path fill-rule="evenodd" fill="currentColor" d="M6.5 4.5 H17.5 A5 5 0 0 1 22.5 9.5 V14.5 A5 5 0 0 1 17.5 19.5 H6.5 )"
         R"(A5 5 0 0 1 1.5 14.5 V9.5 A5 5 0 0 1 6.5 4.5 Z M9.8 8.4 L16 12 L9.8 15.6 Z"/></svg>)";
}

}  // namespace

// Names are matched exactly, including case. Two letters inside a frame use size 9 in place of the
// default 11 to stay within it.
QByteArray serviceIconSvg(const QString& name) {
  if (name == QLatin1String("google")) return mark(Frame::circle, "G");
  if (name == QLatin1String("github")) return mark(Frame::circle, "Gh", 9);
  if (name == QLatin1String("youtube")) return playMark();
  if (name == QLatin1String("openai")) return mark(Frame::square, "AI", 9);
  if (name == QLatin1String("claude")) return mark(Frame::none, "*", 22);
  if (name == QLatin1String("gemini"))
    return R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)"
           R"(<path fill="currentColor" d="M12 1.5 C12.8 7 17 11.2 22.5 12 C17 12.8 12.8 17 12 22.5 C11.2 17 7 12.8 1.5 12 C7 11.2 11.2 7 12 1.5 Z"/></svg>)";
  if (name == QLatin1String("netflix")) return mark(Frame::none, "N", 20);
  if (name == QLatin1String("disneyplus")) return mark(Frame::none, "D+", 13);
  if (name == QLatin1String("primevideo")) return mark(Frame::square, "P", 12);
  // The arcs are half-transparent black over a disc in the current colour, so they shade the tint
  // instead of cutting through it.
  if (name == QLatin1String("spotify"))
    return R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)"
           R"(<circle cx="12" cy="12" r="10.5" fill="currentColor"/>)"
           R"(<g fill="none" stroke="#000" stroke-opacity="0.55" stroke-linecap="round"><path d="M6.5 9.2 C10 8 14.5 8.2 17.8 10" stroke-width="2"/>)"
           R"(<path d="M7.2 12.6 C10.2 11.7 13.6 11.9 16.4 13.4" stroke-width="1.7"/><path d="M7.8 15.8 C10.2 15.2 12.8 15.3 15 16.4" stroke-width="1.4"/></g></svg>)";
  if (name == QLatin1String("tiktok")) return mark(Frame::none, "\xe2\x99\xaa", 20);
  if (name == QLatin1String("discord")) return mark(Frame::square, "D", 12);
  if (name == QLatin1String("bilibili")) return mark(Frame::square, "b", 13);
  return {};
}

// The map has no lock, so calls belong on one thread. Callers must expect null and draw without a
// picture.
std::shared_ptr<const tk::SvgImage> serviceIconOf(ServiceTarget target) {
  static QHash<int, std::shared_ptr<const tk::SvgImage>> cache;
  auto it = cache.find(int(target));
  if (it != cache.end()) return it.value();
  std::shared_ptr<const tk::SvgImage> doc;
  try {
    doc = tk::SvgImage::fromBytes(serviceIconSvg(serviceTargetIcon(target)));
  } catch (const std::exception& e) {
    commonPrint().log(QStringLiteral("service icon: ") + QString::fromUtf8(e.what()), LogLevel::warning);
  }
  // A failed parse is stored as null too, so it is logged once per target and not tried again on
  // each build.
  cache.insert(int(target), doc);
  return doc;
}

}  // namespace ks::views
