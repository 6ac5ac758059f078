// The desktop's dialog runner: the command dispatcher asks it to show the
// dialog of a command id (CLset_dialog_runner); it shows the Qt dialog over
// that dialog's model, or answers "not available" for a dialog the desktop
// does not have yet. Modeless dialogs (Equations) stay open beside the
// drawing and follow it.
#pragma once

class QWidget;
class FWqt_host;
class FWequations_window;

// Installs the runner with `owner` as the dialogs' parent window.
void FWinstall_dialog_runner(QWidget* owner, FWqt_host* host);
// Takes it away again (the owner goes).
void FWremove_dialog_runner();
// The modeless windows show what their models hold now; called after every
// command and in idle time.
void FWsync_dialogs();
// The Equations window, when one was made.
FWequations_window* FWequations_window_now();
