// The QPainter device: the engine's drawing state put into the painter before
// each call, logical units turned into pixels, arcs from directions.
#include "painter_device.h"

#include "EG/fonts.h"
#include "EG/gstream.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QScreen>
#include <QStringDecoder>
#include <QStyle>
#include <charconv>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

// Builds an opaque QColor from the red, green and blue parts of the engine colour.
QColor qcolor(EGrgb c) { return QColor(EGred(c), EGgreen(c), EGblue(c)); }

// Texts of drawings are UTF-8, or single bytes from older files.
QString qtext(std::string_view text) {
  // The decode is strict: on any invalid byte the whole text is read again as Latin-1, one
  // character per byte, so one text never mixes the two readings. A text holding byte 0xFF, which
  // UTF-8 never uses, comes back byte for byte.
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString s = utf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
  if (utf8.hasError()) return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  return s;
}

// Any style not listed, solid included, draws as a solid line.
Qt::PenStyle pen_style(int style) {
  switch (style) {
    case EGpen_dash: return Qt::DashLine;
    case EGpen_dot: return Qt::DotLine;
    case EGpen_dash_dot: return Qt::DashDotLine;
    case EGpen_dash_dot_dot: return Qt::DashDotDotLine;
    case EGpen_null: return Qt::NoPen;
    default: return Qt::SolidLine;
  }
}

// Horizontal lines also stand for any hatch value not listed.
Qt::BrushStyle hatch_style(int hatch) {
  switch (hatch) {
    case EGhatch_vertical: return Qt::VerPattern;
    case EGhatch_fdiagonal: return Qt::BDiagPattern;  // Qt's "/" lines
    case EGhatch_bdiagonal: return Qt::FDiagPattern;  // Qt's "\" lines
    case EGhatch_cross: return Qt::CrossPattern;
    case EGhatch_diagcross: return Qt::DiagCrossPattern;
    default: return Qt::HorPattern;
  }
}

// Radians to degrees, for arc_angles.
constexpr double kDegrees = 180.0 / std::numbers::pi;

}  // namespace

// The device draws on `target` from construction to destruction; `kind` is kept and handed on to
// off-screen surfaces made from it.
FWqt_painter_device::FWqt_painter_device(QPaintDevice* target, int kind) : kind_(kind) { begin(target); }

// The device owns the image it draws on; this is how off-screen surfaces are made, and
// create_offscreen copies the kind afterwards.
FWqt_painter_device::FWqt_painter_device(std::unique_ptr<QImage> own_image) : own_image_(std::move(own_image)) {
  begin(own_image_.get());
}

// Ending flushes the batched lines and triangles first, so nothing queued is lost with the device.
FWqt_painter_device::~FWqt_painter_device() { end(); }

// A null target leaves the painter inactive; every drawing call then returns early on isActive().
void FWqt_painter_device::begin(QPaintDevice* target) {
  if (!target) return;
  // Only an image target sets image_, and with it raster operations, pixel pictures of text,
  // inversion and off-screen copies.
  if (target->devType() == QInternal::Image) image_ = static_cast<QImage*>(target);
  // 96 is used when the target reports no resolution; these figures turn logical units into pixels
  // everywhere in the device.
  ppi_x_ = target->logicalDpiX() > 0 ? target->logicalDpiX() : 96;
  ppi_y_ = target->logicalDpiY() > 0 ? target->logicalDpiY() : 96;
  if (!painter_.begin(target)) return;
  // The cached pen colour and font serial are reset, so the first text sets both on the painter.
  painter_text_rgb_ = -1;
  painter_font_serial_ = 0;
  painter_.setRenderHint(QPainter::Antialiasing, false);  // XOR must undo itself
  painter_.setRenderHint(QPainter::TextAntialiasing, false);
  // The painter's default font becomes the selected font, so texts and metrics work before any
  // select_font call.
  s_.font = painter_.font();
  s_.font_desc.face = s_.font.family().toStdString();
}

void FWqt_painter_device::end() {
  flush_batch();
  if (painter_.isActive()) painter_.end();
}

// Only a 1-bit image counts as a two-colour device; -1 means no colour limit.
int FWqt_painter_device::num_colors() const {
  if (image_ && image_->depth() == 1) return 2;
  return -1;
}

EGrgb FWqt_painter_device::nearest_color(EGrgb c) const {
  // On a two-colour device a colour turns white when its channels add up to at least 384: (128,
  // 128, 128) becomes white, (127, 128, 128) black. Other devices keep the low 24 bits.
  if (num_colors() == 2) return (EGred(c) + EGgreen(c) + EGblue(c)) >= 3 * 128 ? 0xFFFFFF : 0;
  return c & 0xFFFFFF;
}

// Logical y grows upward and pixel y downward, so y is negated before conversion.
QPointF FWqt_painter_device::to_px(EGpoint p) const {
  return QPointF(EGlu_to_px(p.x, ppi_x_), EGlu_to_px(-p.y, ppi_y_));
}

QRectF FWqt_painter_device::to_px(const EGrect& r) const {
  // The top-left pixel corner comes from (xmin, ymax); normalized() keeps the rectangle positive
  // when the bounds are swapped.
  return QRectF(to_px(EGpoint{r.xmin, r.ymax}), to_px(EGpoint{r.xmax, r.ymin})).normalized();
}

// --- state -------------------------------------------------------------------

void FWqt_painter_device::set_pen(const EGpen& pen) {
  // The batch is drawn with the pen in force when it is flushed, so a different pen must flush
  // what was queued under the old one.
  if (!(pen == s_.pen)) flush_batch();
  s_.pen = pen;
}
// The triangles waiting in the batch keep the colour they were filled
// with: a brush change alone does not draw them.
void FWqt_painter_device::set_brush(const EGbrush& brush) { s_.brush = brush; }

// Each setter returns the previous value; a change flushes first because flush_batch draws with
// the state current at that moment.
int FWqt_painter_device::set_rop(int rop) {
  if (rop != s_.rop) flush_batch();
  return std::exchange(s_.rop, rop);
}
int FWqt_painter_device::set_bk_mode(int mode) {
  if (mode != s_.bk_mode) flush_batch();
  return std::exchange(s_.bk_mode, mode);
}
EGrgb FWqt_painter_device::set_bk_color(EGrgb color) {
  if (color != s_.bk_color) flush_batch();
  return std::exchange(s_.bk_color, color);
}
// No flush: batched lines and triangles never use the text colour.
EGrgb FWqt_painter_device::set_text_color(EGrgb color) { return std::exchange(s_.text_color, color); }
int FWqt_painter_device::set_fill_mode(int mode) {
  if (mode != s_.fill_mode) flush_batch();
  return std::exchange(s_.fill_mode, mode);
}

// The clip is only stored; apply_common() puts it on the painter before each drawing call.
void FWqt_painter_device::set_clip_rect(const EGrect* clip) {
  flush_batch();
  s_.clipped = clip != nullptr;
  if (clip) s_.clip = *clip;
}

// Saved states form a stack and include the font and its metrics; restoring with an empty stack
// changes nothing.
void FWqt_painter_device::save_state() {
  flush_batch();
  saved_.push_back(s_);
}

void FWqt_painter_device::restore_state() {
  flush_batch();
  if (saved_.empty()) return;
  s_ = saved_.back();
  saved_.pop_back();
}

// Called before each drawing so that the painter matches s_; targets that are not images always
// draw source-over.
void FWqt_painter_device::apply_common() {
  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
  if (image_) {  // raster operations exist on images only
    switch (s_.rop) {
      case EGrop_xor_pen: mode = QPainter::RasterOp_SourceXorDestination; break;
      case EGrop_not_xor_pen: mode = QPainter::RasterOp_NotSourceXorDestination; break;
      case EGrop_not: mode = QPainter::RasterOp_NotDestination; break;
      default: break;
    }
  }
  // Each setter marks the painter's state changed (and a brush costs an
  // allocation): what is already in place is left alone, as it is for every
  // text of a redraw.
  if (painter_.compositionMode() != mode) painter_.setCompositionMode(mode);
  const Qt::BGMode bg_mode = s_.bk_mode == EGbk_opaque ? Qt::OpaqueMode : Qt::TransparentMode;
  if (painter_.backgroundMode() != bg_mode) painter_.setBackgroundMode(bg_mode);
  const QBrush& bg = painter_.background();
  const QColor bk = qcolor(s_.bk_color);
  if (bg.style() != Qt::SolidPattern || bg.color() != bk) painter_.setBackground(QBrush(bk));
  // A clip is set on every call while clipping is on; clipping is switched off only when the
  // painter still has it.
  if (s_.clipped) painter_.setClipRect(to_px(s_.clip));
  else if (painter_.hasClipping()) painter_.setClipping(false);
}

// A width of zero or less gives a cosmetic one-pixel pen; wider pens are converted to at least one
// pixel and get round caps and joins.
void FWqt_painter_device::apply_pen() {
  QPen pen(pen_style(s_.pen.style));
  pen.setColor(qcolor(s_.pen.color));
  if (s_.pen.width <= 0) {
    pen.setWidth(0);
    pen.setCosmetic(true);
  } else {
    pen.setWidthF(std::max(1, EGlu_to_px(s_.pen.width, ppi_x_)));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
  }
  painter_.setPen(pen);
  // Setting the pen replaces the text colour on the painter, so the cache is cleared and the next
  // text sets its colour again.
  painter_text_rgb_ = -1;
}

void FWqt_painter_device::apply_brush() {
  switch (s_.brush.kind) {
    case EGbrush_solid: painter_.setBrush(QBrush(qcolor(s_.brush.color))); break;
    case EGbrush_hatch: painter_.setBrush(QBrush(qcolor(s_.brush.color), hatch_style(s_.brush.hatch))); break;
    case EGbrush_pattern: {
      QImage tile(8, 8, QImage::Format_RGB32);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          // Bit 7 of each row is the leftmost pixel; a set bit takes the background colour and a
          // clear bit the text colour. A row of 0x80 gives x = 0 the background colour and x = 1
          // to 7 the text colour.
          bool set = (s_.brush.pattern[y] >> (7 - x)) & 1;
          tile.setPixelColor(x, y, qcolor(set ? s_.bk_color : s_.text_color));
        }
      painter_.setBrush(QBrush(tile));
      break;
    }
    default: painter_.setBrush(Qt::NoBrush); break;
  }
  // Hatches and patterns start at the device's origin, so neighbouring shapes line up.
  painter_.setBrushOrigin(0, 0);
}

// --- lines and shapes --------------------------------------------------------

void FWqt_painter_device::move_to(EGpoint p) { current_ = p; }

// Lines that cannot be batched flush the batch first, so the drawing order stays as called.
void FWqt_painter_device::line_to(EGpoint p) {
  if (painter_.isActive() && s_.pen.style != EGpen_null) {
    if (s_.rop == EGrop_copy_pen && s_.pen.style == EGpen_solid) {
      // Copied solid lines in one pen wait to be drawn together (a dashed
      // line starts its pattern afresh: it is drawn alone).
      batch_lines_.emplace_back(to_px(current_), to_px(p));
    } else {
      flush_batch();
      apply_common();
      apply_pen();
      painter_.drawLine(to_px(current_), to_px(p));
    }
  }
  // The current point moves even when nothing is drawn: a null pen or an inactive painter.
  current_ = p;
}

// Fewer than two points draw nothing, after the batch is flushed.
void FWqt_painter_device::polyline(const EGpoint* points, int count) {
  flush_batch();
  if (!painter_.isActive() || !points || count < 2) return;
  QPolygonF poly;
  poly.reserve(count);
  for (int i = 0; i < count; ++i) poly << to_px(points[i]);
  apply_common();
  apply_pen();
  painter_.drawPolyline(poly);
}

void FWqt_painter_device::polygon(const EGpoint* points, int count) {
  // No flush yet, so a qualifying triangle can join the batch.
  if (!painter_.isActive() || !points || count < 2) return;
  if (count == 3 && s_.rop == EGrop_copy_pen && s_.brush.kind == EGbrush_solid &&
      (s_.pen.style == EGpen_null || (s_.pen.style == EGpen_solid && s_.pen.color == s_.brush.color))) {
    // Filled triangles (arrowheads) of the pen's own colour wait to be
    // filled together with the lines of that pen: all of one colour, the
    // order in which they are drawn does not show. They are turned the same
    // way so that overlaps stay filled.
    if (!batch_triangles_.isEmpty() && batch_fill_ != s_.brush.color) flush_batch();
    batch_fill_ = s_.brush.color;
    QPointF a = to_px(points[0]), b = to_px(points[1]), c = to_px(points[2]);
    // The sign of the cross product gives the turning direction; a negative one swaps b and c, so
    // all triangles turn the same way and their overlaps stay filled under the winding rule
    // instead of cancelling.
    if ((b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x()) < 0) std::swap(b, c);
    batch_triangles_.moveTo(a);
    batch_triangles_.lineTo(b);
    batch_triangles_.lineTo(c);
    batch_triangles_.closeSubpath();
    return;
  }
  flush_batch();
  QPolygonF poly;
  poly.reserve(count);
  for (int i = 0; i < count; ++i) poly << to_px(points[i]);
  apply_common();
  apply_pen();
  apply_brush();
  painter_.drawPolygon(poly, s_.fill_mode == EGfill_winding ? Qt::WindingFill : Qt::OddEvenFill);
}

// Each polygon is closed and added to one path, so the fill rule decides the holes across all the
// polygons.
void FWqt_painter_device::poly_polygon(const EGpoint* points, const int* counts, int polygons) {
  flush_batch();
  if (!painter_.isActive() || !points || !counts || polygons <= 0) return;
  QPainterPath path;
  path.setFillRule(s_.fill_mode == EGfill_winding ? Qt::WindingFill : Qt::OddEvenFill);
  const EGpoint* p = points;
  for (int i = 0; i < polygons; ++i) {
    if (counts[i] <= 0) continue;
    QPolygonF poly;
    for (int k = 0; k < counts[i]; ++k) poly << to_px(p[k]);
    if (!poly.isEmpty()) poly << poly.front();
    path.addPolygon(poly);
    p += counts[i];
  }
  apply_common();
  apply_pen();
  apply_brush();
  painter_.drawPath(path);
}

void FWqt_painter_device::rectangle(const EGrect& r) {
  flush_batch();
  if (!painter_.isActive()) return;
  apply_common();
  apply_pen();
  apply_brush();
  painter_.drawRect(to_px(r));
}

void FWqt_painter_device::ellipse(const EGrect& box) {
  flush_batch();
  if (!painter_.isActive()) return;
  apply_common();
  apply_pen();
  apply_brush();
  painter_.drawEllipse(to_px(box));
}

namespace {
// Qt's start and span, in sixteenths of a degree counter-clockwise, of the
// arc of `box` from the direction of `start` to that of `end`. The
// directions are seen from the centre and taken to the ellipse's own angle.
void arc_angles(const EGrect& box, EGpoint start, EGpoint end, int* qt_start, int* qt_span) {
  // Centre and radii are in logical units; dividing by the radii maps a direction onto the
  // ellipse's own angle.
  double cx = (static_cast<double>(box.xmin) + box.xmax) / 2, cy = (static_cast<double>(box.ymin) + box.ymax) / 2;
  double rx = std::abs(static_cast<double>(box.xmax) - box.xmin) / 2;
  double ry = std::abs(static_cast<double>(box.ymax) - box.ymin) / 2;
  // A box of zero width or height gets a radius of 1, so the division stays defined.
  if (rx <= 0) rx = 1;
  if (ry <= 0) ry = 1;
  // Logical y grows upward, so atan2 already gives counter-clockwise degrees as Qt expects.
  double a = std::atan2((start.y - cy) / ry, (start.x - cx) / rx) * kDegrees;
  double b = std::atan2((end.y - cy) / ry, (end.x - cx) / rx) * kDegrees;
  // Adding 720 keeps fmod's argument positive. For a = 170 and b = -170, fmod(380, 360) gives a
  // span of 20 degrees: Qt start 2720, span 320.
  double span = std::fmod(b - a + 720.0, 360.0);
  // A span below one Qt unit would round to nothing.
  if (span < 1.0 / 16) span = 360;  // the same direction: the whole ellipse
  *qt_start = static_cast<int>(std::lround(a * 16));
  *qt_span = static_cast<int>(std::lround(span * 16));
}
}  // namespace

// Only the outline is drawn: the pen is applied and no brush.
void FWqt_painter_device::arc(const EGrect& box, EGpoint start, EGpoint end) {
  flush_batch();
  if (!painter_.isActive()) return;
  int a = 0, span = 0;
  arc_angles(box, start, end, &a, &span);
  apply_common();
  apply_pen();
  painter_.drawArc(to_px(box), a, span);
}

void FWqt_painter_device::pie(const EGrect& box, EGpoint start, EGpoint end) {
  flush_batch();
  if (!painter_.isActive()) return;
  int a = 0, span = 0;
  arc_angles(box, start, end, &a, &span);
  apply_common();
  apply_pen();
  apply_brush();
  painter_.drawPie(to_px(box), a, span);
}

// Source-over is forced, so the colour is put as given whatever the raster operation; a one-pixel
// square is filled.
void FWqt_painter_device::set_pixel(EGpoint p, EGrgb color) {
  flush_batch();
  if (!painter_.isActive()) return;
  apply_common();
  painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
  QPointF at = to_px(p);
  painter_.fillRect(QRectF(at, QSizeF(1, 1)), qcolor(color));
}

// Needs an image; every pixel is inverted whatever the current raster operation.
void FWqt_painter_device::invert_rect(const EGrect& r) {
  flush_batch();
  if (!painter_.isActive() || !image_) return;
  apply_common();
  painter_.setCompositionMode(QPainter::RasterOp_NotDestination);
  painter_.fillRect(to_px(r), Qt::black);
}

// Parts are combined in order into one path; the first part, and any copy part, replaces what was
// built so far.
QPainterPath FWqt_painter_device::region_path(const EGregion& region) const {
  QPainterPath result;
  result.setFillRule(Qt::WindingFill);
  bool first = true;
  for (const EGregion_part& part : region.parts) {
    QPainterPath shape;
    shape.setFillRule(Qt::WindingFill);
    if (part.kind == EGregion_part::ellipse) {
      shape.addEllipse(to_px(part.box));
    } else {
      QPolygonF poly;
      for (const EGpoint& p : part.points) poly << to_px(p);
      // A polygon part with fewer than three points empties the whole region, and paint_region
      // then returns false.
      if (poly.size() < 3) return {};
      poly << poly.front();
      shape.addPolygon(poly);
    }
    if (first || part.combine == EGcombine_copy) {
      result = shape;
      first = false;
      continue;
    }
    switch (part.combine) {
      case EGcombine_and: result = result.intersected(shape); break;
      // XOR is built as the union of the two differences.
      case EGcombine_xor: result = result.subtracted(shape).united(shape.subtracted(result)); break;
      case EGcombine_diff: result = result.subtracted(shape); break;
      default: result = result.united(shape); break;
    }
  }
  return result;
}

// False when nothing is drawn: an inactive painter, no parts, or an empty path.
bool FWqt_painter_device::paint_region(const EGregion& region) {
  flush_batch();
  if (!painter_.isActive() || region.parts.empty()) return false;
  QPainterPath path = region_path(region);
  if (path.isEmpty()) return false;
  apply_common();
  apply_brush();
  // A region is filled without an outline; replacing the pen clears the cached text colour.
  painter_.setPen(Qt::NoPen);
  painter_text_rgb_ = -1;
  painter_.drawPath(path);
  return true;
}

// --- text --------------------------------------------------------------------

QFont FWqt_painter_device::qfont_for(const EGfont& font, int ppi_y) {
  QFont f(QString::fromStdString(font.face));
  // A height of 0 keeps Qt's default size; a negative height uses its magnitude; the result is at
  // least one pixel.
  if (font.height != 0) f.setPixelSize(std::max(1, std::abs(EGlu_to_px(font.height, ppi_y))));
  // A weight of 0 becomes 100, and 1000 becomes 900.
  int weight = std::clamp(font.weight, 100, 900);
  f.setWeight(static_cast<QFont::Weight>(weight));
  f.setItalic(font.italic);
  f.setUnderline(font.underline);
  // Outlines scale to every height, as the fonts of drawings must.
  f.setStyleStrategy(QFont::PreferOutline);
  return f;
}

void FWqt_painter_device::select_font(const EGfont& font) {
  // The same descriptor is skipped only when its metrics exist; after begin() there are none, so
  // the first selection always builds the font.
  if (s_.metrics && font == s_.font_desc) return;  // already selected
  s_.font = qfont_for(font, ppi_y_);
  s_.font_desc = font;
  // A new serial for each selection lets text_out skip setFont while the painter still holds this
  // font.
  s_.font_serial = next_font_serial_++;
  // metrics() builds them again for the new font on first use.
  s_.metrics.reset();
}

void FWqt_painter_device::select_system_font() {
  QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  s_.font = f;
  s_.font_desc = EGfont{};
  s_.font_desc.face = f.family().toStdString();
  s_.font_serial = next_font_serial_++;
  s_.metrics.reset();
}

const QFontMetricsF& FWqt_painter_device::metrics() const {
  // Made on first use after a selection and kept with the state, with the
  // figures every text asks for (each question to a QFontMetricsF goes to
  // the shared font engine).
  auto& self = const_cast<FWqt_painter_device&>(*this);
  // The metrics use the painter's device, so they follow the target's resolution.
  if (!s_.metrics) {
    auto m = std::make_shared<const QFontMetricsF>(s_.font, painter_.device());
    self.s_.metrics = m;
    self.s_.lu_metrics = to_lu(*m, s_.font.pixelSize());
    self.s_.ascent_px = m->ascent();
    self.s_.height_px = m->ascent() + m->descent();
  }
  return *s_.metrics;
}

// Pixel figures are rounded to whole pixels before conversion. Internal leading is what ascent
// plus descent has beyond the pixel size, never negative, and 0 when the font has no pixel size.
// For example, ascent 12.4 and descent 3.2 at size 14 give lu_y(1.6), i.e. two pixels.
EGtext_metrics FWqt_painter_device::to_lu(const QFontMetricsF& m, int pixel_size) const {
  EGtext_metrics t;
  auto lu_y = [&](double px) { return EGpx_to_lu(static_cast<int>(std::lround(px)), ppi_y_); };
  auto lu_x = [&](double px) { return EGpx_to_lu(static_cast<int>(std::lround(px)), ppi_x_); };
  t.ascent = lu_y(m.ascent());
  t.descent = lu_y(m.descent());
  t.height = t.ascent + t.descent;
  t.internal_leading = pixel_size > 0 ? std::max(0, lu_y(m.ascent() + m.descent() - pixel_size)) : 0;
  t.external_leading = lu_y(m.leading());
  t.ave_char_width = lu_x(m.averageCharWidth());
  t.max_char_width = lu_x(m.maxWidth());
  return t;
}

EGtext_metrics FWqt_painter_device::text_metrics() const {
  // Called only to fill lu_metrics.
  metrics();
  return s_.lu_metrics;
}

// The cache has two levels: a table for each font, keyed by its face and figures, and an entry for
// each text in it. The last table and the last entry are remembered, so repeated questions skip
// the lookups.
FWqt_painter_device::Laid_out& FWqt_painter_device::laid_out(const EGfont& font, std::string_view text) const {
  // A bound on the cache: a drawing's texts, not every text ever shown.
  if (text_cache_count_ > 50000) {
    text_cache_.clear();
    text_cache_count_ = 0;
    last_table_ = nullptr;
  }
  if (!last_table_ || !(font == last_table_font_)) {
    last_entry_ = nullptr;
    std::string key = font.face;
    char numbers[64];
    char* end = numbers;
    // The figures are separated by byte 0x1f, so heights 1 and 20 cannot be confused with 12 and
    // 0. Face "Sans" at height 12, weight 400, escapement 0, upright and underlined gives "Sans",
    // 0x1f, "12", 0x1f, "400", 0x1f, "0-u".
    for (int v : {font.height, font.weight, font.escapement}) {
      *end++ = '\x1f';
      end = std::to_chars(end, numbers + sizeof numbers, v).ptr;
    }
    *end++ = font.italic ? 'i' : '-';
    *end++ = font.underline ? 'u' : '-';
    key.append(numbers, end);
    last_table_ = &text_cache_[key];
    last_table_font_ = font;
  }
  // A text is measured and then drawn: the one asked for last is at hand.
  if (last_entry_ && last_entry_->first == text) return last_entry_->second;
  auto it = last_table_->find(text);
  if (it == last_table_->end()) {
    // A new entry is filled in lazily by advance() and text_out().
    it = last_table_->emplace(std::string(text), Laid_out{}).first;
    ++text_cache_count_;
  }
  last_entry_ = &*it;
  return it->second;
}

// The width is measured once per font and text, then reused.
double FWqt_painter_device::advance(const EGfont& font, const QFontMetricsF& m, std::string_view text) const {
  Laid_out& l = laid_out(font, text);
  if (l.width < 0) l.width = m.horizontalAdvance(qtext(text));
  return l.width;
}

// The height is the selected font's ascent plus descent, the same for every text.
EGsize FWqt_painter_device::text_extent(std::string_view text) const {
  const QFontMetricsF& m = metrics();
  const double w = advance(s_.font_desc, m, text);
  return EGsize{EGpx_to_lu(static_cast<int>(std::lround(w)), ppi_x_),
                EGpx_to_lu(static_cast<int>(std::lround(s_.height_px)), ppi_y_)};
}

// Measures a font without selecting it; nothing is cached.
EGtext_metrics FWqt_painter_device::font_metrics(const EGfont& font) const {
  QFont f = qfont_for(font, ppi_y_);
  return to_lu(QFontMetricsF(f, painter_.device()), f.pixelSize());
}

// The width is cached under `font`; the height is measured on each call.
EGsize FWqt_painter_device::font_text_extent(const EGfont& font, std::string_view text) const {
  QFontMetricsF m(qfont_for(font, ppi_y_), painter_.device());
  const double w = advance(font, m, text);
  return EGsize{EGpx_to_lu(static_cast<int>(std::lround(w)), ppi_x_),
                EGpx_to_lu(static_cast<int>(std::lround(m.ascent() + m.descent())), ppi_y_)};
}

int FWqt_painter_device::font_pitch_family(std::string_view face) const {
  // fontconfig answers every name with its nearest face; the pitch and
  // family are that face's: fixed pitch in the modern family, else variable
  // pitch in the swiss family (roman for serif faces).
  QFont f(QString::fromUtf8(face.data(), static_cast<qsizetype>(face.size())));
  QFontInfo info(f);
  if (info.fixedPitch()) return 0x31;
  return info.styleHint() == QFont::Serif ? 0x12 : 0x22;
}

std::vector<int> FWqt_painter_device::font_sizes(std::string_view face) const {
  const QString family = QFontInfo(QFont(QString::fromUtf8(face.data(), static_cast<qsizetype>(face.size())))).family();
  QList<int> sizes = QFontDatabase::pointSizes(family);
  // A family that lists no sizes falls back to the engine's standard sizes.
  if (sizes.isEmpty()) return EGstandard_font_sizes();
  return std::vector<int>(sizes.begin(), sizes.end());
}

// Text takes one of three routes: turned text is laid out and drawn directly; copied text on an
// image is drawn from a cached pixel picture; anything else is drawn from cached static text.
void FWqt_painter_device::text_out(EGpoint p, std::string_view text) {
  flush_batch();
  if (!painter_.isActive()) return;
  apply_common();
  if (s_.font_desc.escapement != 0) {
    // Turned text: laid out each time.
    painter_.save();
    painter_.setFont(s_.font);
    painter_.setPen(qcolor(s_.text_color));
    painter_.translate(to_px(p));
    // Escapement is in tenths of a degree counter-clockwise, and Qt rotates clockwise in pixel
    // space, hence the minus: 900 gives -90 degrees, with the text reading upward.
    painter_.rotate(-s_.font_desc.escapement / 10.0);
    // The baseline is moved down by the ascent, so `p` stays the top-left of the text cell, as on
    // the other routes.
    painter_.drawText(QPointF(0, metrics().ascent()), qtext(text));
    painter_.restore();
    return;
  }
  const QFontMetricsF& m = metrics();
  Laid_out& l = laid_out(s_.font_desc, text);
  if (l.width < 0) l.width = m.horizontalAdvance(qtext(text));
  if (!l.glyphs) {
    l.glyphs = std::make_shared<QStaticText>(qtext(text));
    l.glyphs->setTextFormat(Qt::PlainText);
    l.glyphs->setPerformanceHint(QStaticText::AggressiveCaching);
    // Prepared once for this font and no transform, and kept with the cache entry.
    l.glyphs->prepare(QTransform(), s_.font);
  }
  const QPointF at = to_px(p);
  // An opaque background fills the text's cell, as a device context does.
  if (s_.bk_mode == EGbk_opaque) painter_.fillRect(QRectF(at, QSizeF(l.width, s_.height_px)), qcolor(s_.bk_color));
  if (image_ && s_.rop == EGrop_copy_pen) {
    // Glyphs without antialiasing are pixels of the pen's colour or none:
    // the picture copied over the image sets exactly those pixels.
    if (l.picture_rgb != static_cast<long long>(s_.text_color & 0xFFFFFF)) make_picture(l);
    // A text with no inked pixels, such as spaces, draws nothing here.
    if (!l.picture->isNull()) painter_.drawImage(at + QPointF(l.picture_offset), *l.picture);
    return;
  }
  // Serial 0 always sets the font, so a font the serials never numbered is not taken for one
  // already on the painter.
  if (painter_font_serial_ != s_.font_serial || s_.font_serial == 0) {
    painter_.setFont(s_.font);
    painter_font_serial_ = s_.font_serial;
  }
  // The comparison is done as long long, so the -1 left by apply_pen() or paint_region() never
  // matches a colour.
  if (painter_text_rgb_ != static_cast<long long>(s_.text_color & 0xFFFFFF)) {
    painter_.setPen(qcolor(s_.text_color));
    painter_text_rgb_ = s_.text_color & 0xFFFFFF;
  }
  painter_.drawStaticText(at, *l.glyphs);
}

// Renders the text once on a padded transparent canvas, then crops it to its inked pixels and
// keeps the offset of the crop from the cell's top-left corner.
void FWqt_painter_device::make_picture(Laid_out& l) {
  const long long rgb = s_.text_color & 0xFFFFFF;
  // Room on every side for glyphs that reach out of their cell.
  const int pad = static_cast<int>(std::ceil(s_.height_px)) + 2;
  QImage canvas(static_cast<int>(std::ceil(std::max(0.0, l.width))) + 2 * pad,
                static_cast<int>(std::ceil(s_.height_px)) + 2 * pad, QImage::Format_ARGB32_Premultiplied);
  // The canvas takes the target's resolution, so the glyphs come out the size they would be drawn
  // at.
  canvas.setDotsPerMeterX(image_->dotsPerMeterX());
  canvas.setDotsPerMeterY(image_->dotsPerMeterY());
  canvas.fill(Qt::transparent);
  {
    QPainter q(&canvas);
    q.setRenderHint(QPainter::Antialiasing, false);
    q.setRenderHint(QPainter::TextAntialiasing, false);
    q.setFont(s_.font);
    q.setPen(qcolor(s_.text_color));
    q.drawStaticText(QPointF(pad, pad), *l.glyphs);
  }
  // Bounding box of the pixels with non-zero alpha; starting from the far corners lets the first
  // inked pixel set every bound.
  int x0 = canvas.width(), y0 = canvas.height(), x1 = -1, y1 = -1;
  for (int y = 0; y < canvas.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
    for (int x = 0; x < canvas.width(); ++x) {
      if (qAlpha(row[x]) == 0) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) {
    l.picture = std::make_shared<const QImage>();
  } else {
    l.picture = std::make_shared<const QImage>(canvas.copy(x0, y0, x1 - x0 + 1, y1 - y0 + 1));
    // If the ink starts at x = 20 with a pad of 18, the picture is drawn 2 pixels right of the
    // cell's left edge.
    l.picture_offset = QPoint(x0 - pad, y0 - pad);
  }
  l.picture_rgb = rgb;
}

// --- icons -------------------------------------------------------------------

namespace {

// The program's own icons, 16 x 16 pixels drawn with the painter: 1200 a
// fixed point (a support triangle on hatched ground), 1500 a centroid (a
// circle with two filled quarters), 1700 a shown point (a diamond), and the
// constraint symbols 1000 (point on element: a dot on a line), 1100
// (tangent: a circle touching a line), 1300 (parallel: two slanted strokes)
// and 1600 (perpendicular: an upside-down T). False for any other id.
bool draw_program_icon(QPainter& p, QPointF at, int id) {
  // Icons are drawn in 16 x 16 pixel coordinates from `at`; save and restore leave the painter's
  // pen, brush and transform as they were.
  const QColor ink(0, 0, 0), red(200, 0, 0), blue(0, 0, 160);
  p.save();
  p.translate(at);
  p.setBrush(Qt::NoBrush);
  bool known = true;
  switch (id) {
    case 1200:
      p.setPen(QPen(ink, 1));
      p.setBrush(QColor(200, 0, 0));
      p.drawPolygon(QPolygonF({QPointF(8, 1), QPointF(2, 11), QPointF(14, 11)}));
      p.drawLine(QPointF(1, 12), QPointF(15, 12));
      // Five ground strokes, starting at x = 2, 5, 8, 11 and 14.
      for (int x = 2; x <= 14; x += 3) p.drawLine(QPointF(x, 13), QPointF(x - 2, 15));
      break;
    case 1500:
      p.setPen(QPen(ink, 1));
      p.drawEllipse(QRectF(2, 2, 12, 12));
      p.setBrush(ink);
      // Two opposite quarters are filled: 0 to 90 and 180 to 270 degrees.
      p.drawPie(QRectF(2, 2, 12, 12), 0, 90 * 16);
      p.drawPie(QRectF(2, 2, 12, 12), 180 * 16, 90 * 16);
      break;
    case 1700:
      p.setPen(QPen(red, 1));
      p.setBrush(QColor(255, 200, 0));
      p.drawPolygon(QPolygonF({QPointF(8, 1), QPointF(15, 8), QPointF(8, 15), QPointF(1, 8)}));
      break;
    case 1000:
      p.setPen(QPen(blue, 1));
      p.drawLine(QPointF(1, 12), QPointF(15, 4));
      p.setBrush(blue);
      p.drawEllipse(QRectF(5.5, 5.5, 5, 5));
      break;
    case 1100:
      p.setPen(QPen(blue, 1));
      p.drawEllipse(QRectF(3, 1, 10, 10));
      p.drawLine(QPointF(1, 11), QPointF(15, 11));
      break;
    case 1300:
      p.setPen(QPen(blue, 2));
      p.drawLine(QPointF(2, 14), QPointF(8, 2));
      p.drawLine(QPointF(8, 14), QPointF(14, 2));
      break;
    case 1600:
      p.setPen(QPen(blue, 2));
      p.drawLine(QPointF(2, 14), QPointF(14, 14));
      p.drawLine(QPointF(8, 14), QPointF(8, 2));
      break;
    default: known = false;
  }
  p.restore();
  return known;
}

}  // namespace

void FWqt_painter_device::draw_icon(EGpoint p, int id) {
  flush_batch();
  if (!painter_.isActive()) return;
  // An id in this range that is not a program icon falls through to the system list, which does
  // not hold it, so nothing is drawn.
  if (id >= 1000 && id < 2000) {
    apply_common();
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    apply_pen();
    if (draw_program_icon(painter_, to_px(p), id)) return;
  }
  // System icons need the widget application's style; without one nothing is drawn.
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return;
  QStyle::StandardPixmap which;
  switch (id) {
    case 32513: which = QStyle::SP_MessageBoxCritical; break;
    case 32514: which = QStyle::SP_MessageBoxQuestion; break;
    case 32515: which = QStyle::SP_MessageBoxWarning; break;
    case 32516: which = QStyle::SP_MessageBoxInformation; break;
    case 32512: which = QStyle::SP_DesktopIcon; break;
    default: return;
  }
  apply_common();
  painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
  QPointF at = to_px(p);
  // The standard icon is drawn at 16 x 16 pixels at the converted point, over what is there.
  painter_.drawPixmap(QRectF(at, QSizeF(16, 16)), QApplication::style()->standardIcon(which).pixmap(16, 16),
                      QRectF(0, 0, 16, 16));
}

// --- off-screen surfaces -----------------------------------------------------

std::unique_ptr<EGdevice> FWqt_painter_device::create_offscreen(int width, int height) {
  flush_batch();
  if (!image_ || width <= 0 || height <= 0) return nullptr;
  // An off-screen surface starts as a copy of this image's top-left width x height pixels, with
  // the same resolution.
  auto copy = std::make_unique<QImage>(image_->copy(0, 0, width, height));
  if (copy->isNull()) return nullptr;
  copy->setDotsPerMeterX(image_->dotsPerMeterX());
  copy->setDotsPerMeterY(image_->dotsPerMeterY());
  auto device = std::make_unique<FWqt_painter_device>(std::move(copy));
  device->kind_ = kind_;
  return device;
}

void FWqt_painter_device::copy_from(EGdevice& source, const EGrect& area) {
  flush_batch();
  // Both sides are flushed so that the copied pixels are up to date.
  source.flush();
  auto* src = dynamic_cast<FWqt_painter_device*>(&source);
  // Only another painter device backed by an image can be copied from.
  if (!painter_.isActive() || !src || !src->image_) return;
  QRect r = to_px(area).toRect();
  apply_common();
  // Source composition replaces the pixels; the same pixel rectangle is taken from the source and
  // written here.
  painter_.setCompositionMode(QPainter::CompositionMode_Source);
  painter_.drawImage(r.topLeft(), *src->image_, r);
}

// --- the measuring device ------------------------------------------------------

void FWqt_install_measuring_device() {
  // Made once and kept for the program's life; later calls return at once.
  static QImage* image = nullptr;
  static FWqt_painter_device* device = nullptr;
  if (device) return;
  image = new QImage(8, 8, QImage::Format_RGB32);
  // The screen's resolution, so that boxes measured here are the boxes the
  // drawing window draws.
  int ppi = EGscreen_ppi() > 0 ? EGscreen_ppi() : 96;
  // When there is a screen, its logical resolution overrides EGscreen_ppi().
  if (QScreen* screen = QGuiApplication::primaryScreen()) ppi = static_cast<int>(std::lround(screen->logicalDotsPerInch()));
  image->setDotsPerMeterX(static_cast<int>(std::lround(ppi / 0.0254)));
  image->setDotsPerMeterY(static_cast<int>(std::lround(ppi / 0.0254)));
  device = new FWqt_painter_device(image);
  EGset_measuring_device(device);
}

// --- batches -------------------------------------------------------------------

void FWqt_painter_device::flush_batch() {
  // Lines are drawn first, then triangles, in the current state; with an inactive painter the
  // batch is simply dropped.
  if (batch_lines_.empty() && batch_triangles_.isEmpty()) return;
  if (painter_.isActive()) {
    apply_common();
    apply_pen();
    if (!batch_lines_.empty()) painter_.drawLines(batch_lines_.data(), static_cast<int>(batch_lines_.size()));
    if (!batch_triangles_.isEmpty()) {
      // The fill is the colour the triangles were queued with, not the current brush.
      painter_.setBrush(QBrush(qcolor(batch_fill_)));
      batch_triangles_.setFillRule(Qt::WindingFill);
      painter_.drawPath(batch_triangles_);
    }
  }
  batch_lines_.clear();
  batch_triangles_.clear();
}

// The engine's flush draws whatever the device still batches.
void FWqt_painter_device::flush() { flush_batch(); }
