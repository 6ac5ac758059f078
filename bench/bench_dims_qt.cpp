// A full redraw of 10,000 dimensions (horizontal, vertical and point to
// point, a third each) with their arrows, extension lines and texts into a
// 1920 x 1080 image through the Qt painter device, as the drawing window
// draws them: the whole drawing in view, one redraw step per element.
// Run on the offscreen platform (set here unless the caller chose one).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <cstdlib>
#include <memory>

#include "CL/startup.h"
#include "DB/CELEM/cpt.h"
#include "DB/DIM/dim.h"
#include "DB/DRAWING/drawing.h"
#include "DB/undo.h"
#include "EG/gstream.h"
#include "EG/render.h"
#include "headless_host.h"
#include "null_window.h"
#include "painter_device.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kColumns = 100;
constexpr int kRows = 100;  // 10,000 dimensions

// A window whose device paints into an image of its own.
class Image_window : public EGwindow {
 public:
  Image_window() : image_(kWidth, kHeight, QImage::Format_RGB32) {
    image_.setDotsPerMeterX(3780);  // 96 pixels per inch
    image_.setDotsPerMeterY(3780);
    image_.fill(Qt::white);
    device_ = std::make_unique<FWqt_painter_device>(&image_);
  }
  EGdevice_rect client_rect() const override { return EGdevice_rect{0, 0, kWidth, kHeight}; }
  // The window keeps its device: what the device batches is drawn now.
  void finish() { device_->flush(); }
  EGdevice* get_device() override { return device_.get(); }
  void release_device(EGdevice*) override {}
  void scroll(int, int) override {}
  void invalidate(const EGdevice_rect*, bool) override {}
  void validate(const EGdevice_rect*) override {}
  void set_scroll_pos(int, int, bool) override {}
  void set_cursor(int) override {}

 private:
  QImage image_;
  std::unique_ptr<FWqt_painter_device> device_;
};

struct Scene {
  Drawing* d = nullptr;
  Image_window window;
  GraphicsStream* gs = nullptr;
  Scene() {
    d = DBnew_drawing();
    DBset_active_drawing(d);
    d->settings.ndigits = 2;
    DBset_no_undo_option(true);  // building the scene records nothing
    // Reference dimensions: each new one is not checked against all the
    // others (a check that walks the whole drawing), and their texts show
    // the plain value.
    d->settings.default_ref = 1;
    d->visibility.default_dim_style.dim_vis &= ~8;
    // Cells of 2 x 1 in: each dimension spans 1.2 in with its text above.
    for (int i = 0; i < kColumns; ++i) {
      for (int j = 0; j < kRows; ++j) {
        const double x = i * 2.0, y = j * 1.0;
        Char_pt* a = DBcreate_cpt(d, x, y);
        Dimension* dim = nullptr;
        switch ((i + j) % 3) {
          case 0: dim = DBnew_linear_dimension(d, a, DBcreate_cpt(d, x + 1.2, y), DBdim_mode_horizontal); break;
          case 1: dim = DBnew_linear_dimension(d, a, DBcreate_cpt(d, x, y + 0.6), DBdim_mode_vertical); break;
          default: dim = DBnew_linear_dimension(d, a, DBcreate_cpt(d, x + 1.2, y + 0.5), 0); break;
        }
        dim->dim_text->x = x + 0.4;
        dim->dim_text->y = y + 0.8;
        DBadd_dimension(d, dim);
      }
    }
    gs = gs_create(&window);
    EGset_main_stream(gs);
    gs_begin(gs);
    gs_set_view(gs, -1, -1, kColumns * 2.0 + 1, kRows * 1.0 + 1);
    gs_end(gs);
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

void BM_redraw_10k_dimensions_qt(benchmark::State& state) {
  Scene& s = scene();
  long steps = 0;
  for (auto _ : state) {
    EGredraw* r = EGnew_redraw(s.d);
    gs_begin(s.gs);
    steps = 1;
    while (!redraw_step(s.d, s.gs, r)) ++steps;
    gs_end(s.gs);
    s.window.finish();
    EGfree_redraw(r);
  }
  state.counters["steps"] = static_cast<double>(steps);
}
BENCHMARK(BM_redraw_10k_dimensions_qt)->Unit(benchmark::kMillisecond);

// The same redraw into a device that keeps nothing: the engine's own share.
void BM_redraw_10k_dimensions_engine_only(benchmark::State& state) {
  Scene& s = scene();
  Null_window null;
  GraphicsStream* gs = gs_create(&null);
  gs_begin(gs);
  gs_set_view(gs, -1, -1, kColumns * 2.0 + 1, kRows * 1.0 + 1);
  gs_end(gs);
  for (auto _ : state) {
    EGredraw* r = EGnew_redraw(s.d);
    gs_begin(gs);
    while (!redraw_step(s.d, gs, r)) {
    }
    gs_end(gs);
    EGfree_redraw(r);
  }
  gs_free(gs);
  EGset_main_stream(s.gs);
}
BENCHMARK(BM_redraw_10k_dimensions_engine_only)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  EIset_host(&FWheadless());
  CLinit_core();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
