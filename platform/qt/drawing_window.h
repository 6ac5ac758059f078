// The drawing window: a widget showing a backing image that the graphics
// engine draws on through a painter device, and the engine's view of it as
// a host window (size, device, scrolling of pixels, invalidation, scroll
// bars, cursor). What is invalidated is erased to the drawing's background
// and handed to the renderer, which draws it in idle time.
#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>
#include <functional>
#include <memory>

#include "EG/device.h"

class FWqt_painter_device;

class FWqt_drawing_window : public QWidget, public EGwindow {
 public:
  explicit FWqt_drawing_window(QWidget* parent = nullptr);
  ~FWqt_drawing_window() override;

  EGdevice_rect client_rect() const override;
  EGdevice* get_device() override;
  void release_device(EGdevice* device) override;
  void scroll(int dx, int dy) override;
  void invalidate(const EGdevice_rect* r, bool erase) override;
  void validate(const EGdevice_rect* r) override;
  void set_scroll_pos(int bar, int pos, bool redraw) override;
  void set_cursor(int id) override;

  // The backing image (what the window shows).
  const QImage& image() const { return image_; }
  // The part of the window waiting to be drawn again.
  const QRegion& pending() const { return pending_; }
  // Where scroll-bar positions go (the main window's bars).
  std::function<void(int bar, int pos, bool redraw)> on_scroll_pos;
  // Asked to draw what is pending: the area is erased to the background
  // and given as one rectangle (its bounding box), which the renderer
  // draws afresh.
  std::function<void(const QRegion& area)> on_render;
  // The colour the window is erased to (default white).
  std::function<EGrgb()> background;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void erase(const QRect& r);
  // Widens what is pending to its bounding box, erases that and asks the
  // renderer for it: everything inside is drawn from a clean background.
  void request_render();
  QImage image_;
  QRegion pending_;
  std::unique_ptr<FWqt_painter_device> device_;
  int device_users_ = 0;
};

// The Qt cursor of a cursor id (system cursor numbers, or a program cursor).
Qt::CursorShape FWqt_cursor_shape(int id);
