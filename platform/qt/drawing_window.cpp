// The drawing window's backing image and its host-window services.
#include "drawing_window.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <cstring>

#include "painter_device.h"

FWqt_drawing_window::FWqt_drawing_window(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::CrossCursor);
  setMinimumSize(1, 1);
}

FWqt_drawing_window::~FWqt_drawing_window() = default;

EGdevice_rect FWqt_drawing_window::client_rect() const { return EGdevice_rect{0, 0, width(), height()}; }

EGdevice* FWqt_drawing_window::get_device() {
  if (image_.isNull()) return nullptr;
  // One painter per image: nested requests share the device.
  if (!device_) device_ = std::make_unique<FWqt_painter_device>(&image_, EGdevice_display);
  ++device_users_;
  return device_.get();
}

void FWqt_drawing_window::release_device(EGdevice* device) {
  if (!device || device != device_.get() || device_users_ == 0) return;
  if (--device_users_ == 0) {
    device_.reset();
    update();
  }
}

void FWqt_drawing_window::erase(const QRect& r) {
  // What the device still batches belongs under what is erased now.
  if (device_) device_->flush();
  QRect area = r.intersected(image_.rect());
  EGrgb bg = background ? background() : 0xFFFFFF;
  QRgb fill = qRgb(EGred(bg), EGgreen(bg), EGblue(bg));
  for (int y = area.top(); y <= area.bottom(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
    for (int x = area.left(); x <= area.right(); ++x) line[x] = fill;
  }
}

void FWqt_drawing_window::request_render() {
  if (!on_render || pending_.isEmpty()) return;
  // Hatches and highlights are drawn inverting: what the renderer draws
  // over must be clean, so the whole box it will draw is erased.
  QRect box = pending_.boundingRect();
  erase(box);
  pending_ = QRegion(box);
  update(box);
  on_render(pending_);
}

void FWqt_drawing_window::scroll(int dx, int dy) {
  if (image_.isNull() || (dx == 0 && dy == 0)) return;
  // What the device still batches is drawn before the pixels move.
  if (device_) device_->flush();
  int w = image_.width(), h = image_.height();
  // The pixels are moved in place, so that a device in use keeps drawing on
  // the same image.
  QImage copy = image_.copy();
  erase(image_.rect());
  QRect moved = QRect(0, 0, w, h).translated(dx, dy).intersected(image_.rect());
  for (int y = moved.top(); y <= moved.bottom(); ++y) {
    const QRgb* from = reinterpret_cast<const QRgb*>(copy.constScanLine(y - dy)) + (moved.left() - dx);
    std::memcpy(reinterpret_cast<QRgb*>(image_.scanLine(y)) + moved.left(), from,
                static_cast<size_t>(moved.width()) * sizeof(QRgb));
  }
  pending_.translate(dx, dy);
  pending_ &= QRegion(image_.rect());
  QRegion exposed = QRegion(image_.rect()) - QRegion(moved);
  pending_ |= exposed;
  update();
  request_render();
}

void FWqt_drawing_window::invalidate(const EGdevice_rect* r, bool erase_first) {
  QRect area = r ? QRect(QPoint(r->left, r->top), QPoint(r->right - 1, r->bottom - 1)) : image_.rect();
  area &= image_.rect();
  if (area.isEmpty()) return;
  if (erase_first) erase(area);
  pending_ |= area;
  update(area);
  request_render();
}

void FWqt_drawing_window::validate(const EGdevice_rect* r) {
  if (!r) pending_ = QRegion();
  else pending_ -= QRect(QPoint(r->left, r->top), QPoint(r->right - 1, r->bottom - 1));
}

void FWqt_drawing_window::set_scroll_pos(int bar, int pos, bool redraw) {
  if (on_scroll_pos) on_scroll_pos(bar, pos, redraw);
}

Qt::CursorShape FWqt_cursor_shape(int id) {
  switch (id) {
    case EGcursor_arrow: return Qt::ArrowCursor;
    case EGcursor_ibeam: return Qt::IBeamCursor;
    case EGcursor_wait: return Qt::WaitCursor;
    case EGcursor_cross: return Qt::CrossCursor;
    case EGcursor_up_arrow: return Qt::UpArrowCursor;
    case EGcursor_size: return Qt::SizeAllCursor;
    default: return Qt::CrossCursor;  // the program's own cursors are drawn as a cross for now
  }
}

void FWqt_drawing_window::set_cursor(int id) { setCursor(FWqt_cursor_shape(id)); }

void FWqt_drawing_window::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  if (image_.isNull()) {
    p.fillRect(event->rect(), Qt::white);
    return;
  }
  if (device_) device_->flush();  // a redraw under way shows what it has drawn
  p.drawImage(event->rect().topLeft(), image_, event->rect());
}

void FWqt_drawing_window::resizeEvent(QResizeEvent*) {
  if (device_) return;  // never while the engine draws; the next resize catches up
  QImage next(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  int dpi_x = logicalDpiX() > 0 ? logicalDpiX() : 96, dpi_y = logicalDpiY() > 0 ? logicalDpiY() : 96;
  next.setDotsPerMeterX(static_cast<int>(dpi_x / 0.0254 + 0.5));
  next.setDotsPerMeterY(static_cast<int>(dpi_y / 0.0254 + 0.5));
  next.fill(Qt::white);
  if (!image_.isNull()) {
    QPainter p(&next);
    p.drawImage(0, 0, image_);
  }
  QRegion exposed = QRegion(next.rect()) - QRegion(image_.rect());
  image_ = std::move(next);
  pending_ = (pending_ | exposed) & QRegion(image_.rect());
  if (!exposed.isEmpty()) {
    erase(image_.rect().intersected(exposed.boundingRect()));
    request_render();
  }
}
