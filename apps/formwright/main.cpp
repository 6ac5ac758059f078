// formwright: the desktop program.
//
//   formwright [-c] [-m MACRO.fwx] [-p] [-u] [-z] [DRAWING[.fw]]
//
// Start-up: the configuration (fw.ini), the debug facility, the memory
// check, the database, the main window, then the first drawing and the
// command line's requests; then the event loop until the window closes.
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>
#include <QSessionManager>
#include <QSplashScreen>
#include <QTimer>
#include <cstdlib>
#include <vector>

#include "CC/MACRO/ml.h"
#include "CL/startup.h"
#include "EI/config.h"
#include "EI/files.h"
#include "EI/ei.h"
#include "EI/memory.h"
#include "EI/shell.h"
#include "desktop.h"
#include "drawing_window.h"
#include "main_window.h"
#include "painter_device.h"
#include "qt_host.h"

namespace {

// The splash: the program's name on white, kept up for at least three
// seconds without holding up the program.
QSplashScreen* show_splash() {
  QPixmap picture(420, 180);
  picture.fill(Qt::white);
  QPainter p(&picture);
  p.setPen(QColor(0, 0, 128));
  QFont f = p.font();
  f.setPixelSize(40);
  f.setBold(true);
  p.setFont(f);
  p.drawText(picture.rect(), Qt::AlignCenter, QString::fromUtf8(EIstring(5)));
  p.setPen(Qt::gray);
  p.drawRect(picture.rect().adjusted(0, 0, -1, -1));
  p.end();
  auto* splash = new QSplashScreen(picture);
  splash->show();
  return splash;
}

void place_window(QMainWindow* w) {
  EIwindow_place place;
  QScreen* screen = QGuiApplication::primaryScreen();
  QRect desk = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  if (EIwindow_placement(EIsettings_in_use().window_size, desk.width(), desk.height(), 320, 240, &place)) {
    w->setGeometry(desk.x() + place.x, desk.y() + place.y, place.width, place.height);
    w->show();
  } else {
    w->resize(desk.width() * 3 / 4, desk.height() * 3 / 4);
    w->showMaximized();
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  FWqt_host host;
  EIset_host(&host);
  EIignore_file_size_signal();  // a save over the size limit fails with its message

  EIapply_settings();
  EIwrite_start_defaults();
  MLset_source_echo(EIsettings_in_use().source_echo());
  EIdebug_setup(argv[0]);
  if (!EIenough_memory(2048)) {
    EIstartup_failure(53);
    return 0;
  }
  CLinit_core();
  FWqt_install_measuring_device();  // text boxes measured in the window's faces

  // A test asks the program to quit as soon as it has started.
  bool quit_after_start = std::getenv("FORMWRIGHT_QUIT_AFTER_START") != nullptr;
  QSplashScreen* splash = quit_after_start ? nullptr : show_splash();
  QElapsedTimer since_splash;
  since_splash.start();

  FWdesktop desktop;
  FWmain_window window(&desktop, &host);
  place_window(&window);

  // The arguments Qt has not taken, after the program name.
  std::vector<const char*> args;
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  EIcommand_line cl = EIparse_command_line(static_cast<int>(args.size()), args.data());
  bool shift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
  if (splash) splash->raise();
  bool keep_running = desktop.start(cl, shift);

  if (splash) {
    int left = 3000 - static_cast<int>(since_splash.elapsed());
    QTimer::singleShot(left > 0 ? left : 0, splash, [splash, &window] {
      splash->finish(&window);
      splash->deleteLater();
    });
  }
  // The end of the session asks the close questions without closing.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&desktop](QSessionManager& manager) {
    if (!desktop.close_questions()) manager.cancel();
  });
  if (!keep_running || quit_after_start) QTimer::singleShot(0, &window, [&window] { window.close_at_once(); });
  int code = app.exec();
  EIset_host(nullptr);
  return code;
}
