// The golden-image driver: builds each case's drawing (its input.fw opened,
// then its input.fwx run on it; either may be missing), shows it zoomed to
// fit in a drawing window of 800 x 600 pixels at 96 pixels per inch, and
// draws it twice the way the desktop program does (a paint, then the idle
// redraw to its end): once on a recording device, whose dump must equal the
// case's calls.txt, and once in the desktop's own drawing window on the
// offscreen platform, whose backing image must match picture.png within a
// small per-pixel tolerance.
//
//   fw_golden [--update] --out DIR CASE...
//
// A failed case writes what it drew next to the build output, under
// DIR/<area>/<case>/: calls.actual.txt, picture.actual.png and
// picture.diff.png (the expected picture faded, the differing pixels red).
// With --update the expectations in the case folders are written afresh
// instead (scripts/golden --update, after the change has been reviewed).
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "CC/MACRO/ml.h"
#include "CL/startup.h"
#include "CL/view.h"
#include "DB/DRAWING/drawing.h"
#include "DB/dwgfile.h"
#include "EG/gstream.h"
#include "EG/prims.h"
#include "EG/recording_device.h"
#include "drawing_window.h"
#include "headless_host.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kPpi = 96;
// A pixel matches when no colour channel differs by more than this: room
// for a blend that rounds differently, none for a line that moved.
constexpr int kChannelTolerance = 16;

struct Picture {
  std::string calls;
  QImage image;
};

bool exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

bool read_text(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

bool write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

// Anything the program said while building or drawing (an assertion, a
// macro diagnostic, a refused zoom) spoils the case.
bool quiet(const char* what) {
  bool ok = true;
  for (const auto& e : FWheadless().events()) {
    if (e.kind != FWheadless_host::Event::box && e.kind != FWheadless_host::Event::system_error) continue;
    std::fprintf(stderr, "  %s: message %d: %s\n", what, e.id, e.text.c_str());
    ok = false;
  }
  FWheadless().clear();
  return ok;
}

// Shows the drawing as a new drawing window does, zooms to fit and runs the
// paint's full redraw to its end.
bool show_and_redraw(Drawing* d, GraphicsStream* gs, EGwindow* window, const std::function<void()>& before_paint) {
  CLshow_drawing(d, gs, 0);
  if (!CLzoom_to_fit(d, gs)) return false;
  before_paint();
  EGdevice_rect all = window->client_rect();
  CLwindow_painted(d, gs, &all);
  for (int slices = 0; CLredraw_pending(d); ++slices) {
    if (slices > 100000) return false;  // a redraw that never ends
    CLredraw_step(d, gs);
  }
  return true;
}

bool record(Drawing* d, std::string* calls) {
  EGrecording_device::Config config;
  config.ppi_x = config.ppi_y = kPpi;
  EGrecording_window window(kWidth, kHeight, config);
  GraphicsStream* gs = CLcreate_drawing_stream(&window);
  // Only the paint's drawing calls: the zoom's own window calls go first.
  bool ok = show_and_redraw(d, gs, &window, [&] { window.clear(); });
  *calls = window.dump();
  CLfree_drawing_stream(gs);
  return ok;
}

bool paint(Drawing* d, QImage* image) {
  FWqt_drawing_window window;
  window.resize(kWidth, kHeight);
  window.background = [d] {
    int code = d->settings.background_color;
    return EGcode_rgb(code >= EGblack && code <= EGyellow ? code : EGwhite);
  };
  GraphicsStream* gs = nullptr;
  window.on_render = [&](const QRegion& area) {
    QRect box = area.boundingRect();
    EGdevice_rect r{box.left(), box.top(), box.right() + 1, box.bottom() + 1};
    if (gs) CLwindow_painted(d, gs, &r);
  };
  window.show();  // the backing image is made at the first resize
  if (window.image().size() != QSize(kWidth, kHeight) || window.logicalDpiX() != kPpi ||
      window.logicalDpiY() != kPpi) {
    std::fprintf(stderr, "  the drawing window is %dx%d at %d ppi, not %dx%d at %d\n", window.image().width(),
                 window.image().height(), window.logicalDpiX(), kWidth, kHeight, kPpi);
    return false;
  }
  gs = CLcreate_drawing_stream(&window);
  bool ok = show_and_redraw(d, gs, &window, [] {});
  *image = window.image().convertToFormat(QImage::Format_RGB32);
  CLfree_drawing_stream(gs);
  return ok;
}

// The case's drawing: its input.fw, or a new drawing; its input.fwx run on
// it.
Drawing* build(const std::string& dir) {
  const std::string fw = dir + "/input.fw", fwx = dir + "/input.fwx";
  Drawing* d = exists(fw) ? DBopen_drawing_file(fw.c_str(), nullptr) : DBnew_drawing();
  if (!d) return nullptr;
  DBset_active_drawing(d);
  if (exists(fwx)) {
    // The script runs in its own folder, as formwright-cli runs it.
    const QString before = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(dir));
    const int run = MLrun_file("input.fwx");
    QDir::setCurrent(before);
    MLfree_environment();
    if (run != MLrun_ok) {
      DBset_active_drawing(nullptr);
      DBfree_drawing(d);
      return nullptr;
    }
  }
  return d;
}

std::string first_difference(const std::string& want, const std::string& got) {
  std::istringstream a(want), b(got);
  std::string la, lb;
  for (int line = 1;; ++line) {
    bool ha = static_cast<bool>(std::getline(a, la)), hb = static_cast<bool>(std::getline(b, lb));
    if (!ha && !hb) return "";
    if (!ha) la = "(end)";
    if (!hb) lb = "(end)";
    if (la != lb) return "line " + std::to_string(line) + ": expected \"" + la + "\", drawn \"" + lb + "\"";
  }
}

// The pixels that differ beyond the tolerance, and an image showing them.
long compare_images(const QImage& want, const QImage& got, QImage* diff) {
  if (want.size() != got.size()) return -1;
  *diff = QImage(want.size(), QImage::Format_RGB32);
  long differing = 0;
  for (int y = 0; y < want.height(); ++y) {
    for (int x = 0; x < want.width(); ++x) {
      QRgb a = want.pixel(x, y), b = got.pixel(x, y);
      bool same = std::abs(qRed(a) - qRed(b)) <= kChannelTolerance &&
                  std::abs(qGreen(a) - qGreen(b)) <= kChannelTolerance &&
                  std::abs(qBlue(a) - qBlue(b)) <= kChannelTolerance;
      if (same) {
        int grey = 191 + qGray(a) / 4;
        diff->setPixel(x, y, qRgb(grey, grey, grey));
      } else {
        diff->setPixel(x, y, qRgb(255, 0, 0));
        ++differing;
      }
    }
  }
  return differing;
}

bool run_case(const std::string& dir, const std::string& out_root, bool update) {
  const std::string name = QDir(QString::fromStdString(dir)).dirName().toStdString();
  const std::string area = QFileInfo(QString::fromStdString(dir)).dir().dirName().toStdString();
  const std::string label = area + "/" + name;
  std::fprintf(stderr, "%s\n", label.c_str());
  FWheadless().clear();
  Drawing* d = build(dir);
  if (!d || !quiet("building")) {
    std::fprintf(stderr, "  the drawing could not be built\n");
    if (d) DBfree_drawing(d);
    return false;
  }
  Picture p;
  bool drawn = record(d, &p.calls) && paint(d, &p.image) && quiet("drawing");
  DBset_active_drawing(nullptr);
  DBfree_drawing(d);
  if (!drawn) {
    std::fprintf(stderr, "  the drawing could not be drawn\n");
    return false;
  }

  const std::string calls_path = dir + "/calls.txt", png_path = dir + "/picture.png";
  if (update) {
    bool ok = write_text(calls_path, p.calls) && p.image.save(QString::fromStdString(png_path), "PNG");
    std::fprintf(stderr, ok ? "  written\n" : "  could not be written\n");
    return ok;
  }

  const std::string out = out_root + "/" + label;
  QDir().mkpath(QString::fromStdString(out));
  bool ok = true;
  std::string want_calls;
  if (!read_text(calls_path, &want_calls)) {
    std::fprintf(stderr, "  no calls.txt: run scripts/golden --update\n");
    ok = false;
  } else if (want_calls != p.calls) {
    std::fprintf(stderr, "  the drawing calls differ, %s\n", first_difference(want_calls, p.calls).c_str());
    ok = false;
  }
  if (!ok) write_text(out + "/calls.actual.txt", p.calls);

  QImage want;
  bool picture_ok = true;
  if (!want.load(QString::fromStdString(png_path))) {
    std::fprintf(stderr, "  no picture.png: run scripts/golden --update\n");
    picture_ok = false;
  } else {
    QImage diff;
    long differing = compare_images(want.convertToFormat(QImage::Format_RGB32), p.image, &diff);
    if (differing < 0) {
      std::fprintf(stderr, "  the picture is %dx%d, expected %dx%d\n", p.image.width(), p.image.height(),
                   want.width(), want.height());
      picture_ok = false;
    } else if (differing > 0) {
      std::fprintf(stderr, "  %ld pixels differ: %s/picture.diff.png\n", differing, out.c_str());
      diff.save(QString::fromStdString(out + "/picture.diff.png"), "PNG");
      picture_ok = false;
    }
  }
  if (!picture_ok) p.image.save(QString::fromStdString(out + "/picture.actual.png"), "PNG");
  return ok && picture_ok;
}

int usage() {
  std::fprintf(stderr, "usage: fw_golden [--update] --out DIR CASE...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The expectations are those of the offscreen platform, display or not.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  EIset_host(&FWheadless());
  CLinit_core();

  bool update = false;
  std::string out;
  std::vector<std::string> cases;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--update") update = true;
    else if (a == "--out" && i + 1 < argc) out = argv[++i];
    else if (!a.empty() && a[0] != '-') cases.push_back(a);
    else return usage();
  }
  if (cases.empty() || (!update && out.empty())) return usage();
  int failed = 0;
  for (const std::string& c : cases)
    if (!run_case(c, out, update)) ++failed;
  return failed == 0 ? 0 : 1;
}
