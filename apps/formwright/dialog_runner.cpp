// The desktop's dialog runner: see dialog_runner.h.
#include "dialog_runner.h"

#include <QPointer>
#include <QWidget>

#include "CL/commands.h"
#include "equations_window.h"
#include "font_window.h"
#include "qt_host.h"

namespace {

// QPointer turns null when Qt deletes the widget, so run() and FWsync_dialogs see a destroyed
// owner or window as absent.
QPointer<QWidget> g_owner;
FWqt_host* g_host = nullptr;
QPointer<FWequations_window> g_equations;

int run(int id, Drawing* d, GraphicsStream* gs) {
  // Without an owner every dialog is "not available".
  if (!g_owner) return CLnot_available;
  switch (id) {
    case CLcmd_equations: {
      // One Equations window is made on first use, registered with the host as modeless, and
      // reused afterwards.
      if (!g_equations) {
        g_equations = new FWequations_window(g_owner);
        if (g_host) g_host->add_modeless(g_equations);
      }
      g_equations->open_on(d, gs);
      return 0;
    }
    // These four ids share the modal font dialog; Accepted gives 0, anything else -1.
    case 701: case 708: case 709: case 711: {
      FWfont_window dialog(g_owner, d, gs, id);
      return dialog.exec() == QDialog::Accepted ? 0 : -1;
    }
    default:
      return CLnot_available;
  }
}

}  // namespace

void FWinstall_dialog_runner(QWidget* owner, FWqt_host* host) {
  g_owner = owner;
  g_host = host;
  CLset_dialog_runner(run);
}

void FWremove_dialog_runner() {
  CLset_dialog_runner(nullptr);
  // Deleting the window closes its model through its destructor.
  delete g_equations;
  g_owner = nullptr;
  g_host = nullptr;
}

void FWsync_dialogs() {
  if (!g_equations || !g_equations->isVisible()) return;
  // The model was closed under the window (its drawing went): the window goes too.
  if (CLequations_open_dialog() != &g_equations->model()) {
    g_equations->hide();
    return;
  }
  g_equations->sync();
}

FWequations_window* FWequations_window_now() { return g_equations; }
