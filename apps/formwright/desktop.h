// The desktop program's life cycle without its widgets: the drawing and its
// file, start-up after the window exists (command line, first drawing,
// macro), the commands the shell itself answers (New, Open, Save, Save As,
// Exit, help, the debug panel), the idle work and the close questions.
// Everything is reported through the environment interface, so the tests
// run it with the headless host; the main window supplies the file dialogs
// and the window's own actions as callbacks.
#pragma once

#include <functional>
#include <string>

#include "CL/commands.h"
#include "DB/dwgfile.h"
#include "EI/shell.h"

struct Drawing;
struct GraphicsStream;

class FWdesktop {
 public:
  FWdesktop();
  ~FWdesktop();
  FWdesktop(const FWdesktop&) = delete;
  FWdesktop& operator=(const FWdesktop&) = delete;

  // --- callbacks of the window
  // The Open dialog: a path, or "" when cancelled.
  std::function<std::string()> choose_open_path;
  // The Save As dialog, proposing `current`: a path, or "" when cancelled.
  std::function<std::string(const std::string& current)> choose_save_path;
  // The window title changed.
  std::function<void(const std::string& title)> on_title;
  // Exit: the window closes (and asks the close questions).
  std::function<void()> close_window;
  // The debug control panel.
  std::function<void()> show_debug_panel;
  // A modal dialog is open (the close is refused meanwhile).
  std::function<bool()> dialog_open;
  // The make-backup choice: a save keeps the file it replaces as the
  // backup (".bkp"). Off when the program starts.
  bool make_backup = false;

  // Start-up after the main window exists: a new drawing, then the drawing
  // named on the command line (or the Open dialog when none is named, Shift
  // is not held and -c was not given), Select mode, -z, -p and -m. Returns
  // false when the program is to end at once (after -p).
  bool start(const EIcommand_line& command_line, bool shift_held);

  // A command id from the menus. 0 done, -1 failed or refused.
  int command(int id);

  // The file commands of the shell.
  int new_drawing();
  int open();
  int open_by_name(const std::string& path);
  int save();
  int save_as();
  // Message 31 when the drawing is modified: false to abandon (Cancel, or a
  // Save that failed).
  bool save_changes_query();

  // The close questions: true when the program may close.
  bool close_questions();
  // The tear-down after the questions.
  void shut_down();

  // Idle work: one step of a pending redraw, then the auto-save check at
  // `now` (seconds). True when a redraw step is still waiting.
  bool idle(double now);

  Drawing* drawing() const { return drawing_; }
  GraphicsStream* stream() const { return stream_; }
  void set_stream(GraphicsStream* stream) { stream_ = stream; }
  const std::string& path() const { return path_; }
  std::string title() const;
  EIauto_save& auto_save() { return auto_save_; }

 private:
  void replace_drawing(Drawing* d, const std::string& path);
  void title_changed();
  int write_file(const std::string& path);

  Drawing* drawing_ = nullptr;
  GraphicsStream* stream_ = nullptr;
  std::string path_;
  EIpreview preview_;
  EIauto_save auto_save_;
};
