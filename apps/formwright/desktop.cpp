// The desktop shell's life cycle: start-up, the shell's commands, idle work
// and the close questions.
#include "desktop.h"

#include <sys/stat.h>

#include "CC/MACRO/ml.h"
#include "CL/commands.h"
#include "CL/text_editor.h"
#include "DB/DRAWING/drawing.h"
#include "EI/config.h"
#include "EI/ei.h"
#include "EI/message_ids.h"
#include "CL/view.h"
#include "pending_hooks.h"

namespace {

bool file_exists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string base_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

FWdesktop::FWdesktop() = default;

// The destructor tears down only while a drawing is held; shut_down() leaves drawing_ null, so the
// tear-down is not repeated.
FWdesktop::~FWdesktop() {
  if (drawing_) shut_down();
}

// An untitled drawing (empty path) gets string 8; a drawing with a file gets string 30069 filled
// with the file's base name, e.g. "/home/a/plan.fw" gives "plan.fw".
std::string FWdesktop::title() const {
  if (path_.empty()) return EIstring(8);
  return EIformat(30069, {base_name(path_)});
}

void FWdesktop::title_changed() {
  if (on_title) on_title(title());
}

// The old drawing is freed only when a different one replaces it, and only after the active
// drawing and picking tree let go of it. The preview is reset here, so a caller that read one must
// store it after this call. CLshow_drawing gets 1 for a drawing with a file, 0 for an untitled
// one.
void FWdesktop::replace_drawing(Drawing* d, const std::string& path) {
  if (d != drawing_ && drawing_) {
    // The macro environment may hold handles into the old drawing.
    MLfree_environment();
    DBset_active_drawing(nullptr);
    CLforget_drawing(drawing_);
    DBfree_drawing(drawing_);
  }
  drawing_ = d;
  DBset_active_drawing(d);
  path_ = path;
  preview_ = EIpreview{};
  title_changed();
  CLshow_drawing(d, stream_, path.empty() ? 0 : 1);
}

// --- start-up ----------------------------------------------------------------

bool FWdesktop::start(const EIcommand_line& cl, bool shift_held) {
  EIcommand_line_in_use() = cl;
  // A blank drawing always comes first, so the window has one even when the named file cannot be
  // read; failing to make it ends start-up with message 53.
  Drawing* d = DBnew_drawing();
  if (!d) {
    EIstartup_failure(53);
    return false;
  }
  replace_drawing(d, "");
  // The blank drawing starts unmodified, so replacing or closing it asks no save question.
  drawing_->settings.modified = 0;

  bool opened = false;
  if (!cl.drawing.empty()) {
    // A named file that is not a regular file gives warning 154 and the blank drawing stays; the
    // recent files get the name only after a successful read.
    if (file_exists(cl.drawing)) {
      EIwait_cursor(true);
      opened = open_by_name(cl.drawing) == 0;
      EIwait_cursor(false);
      if (opened) CLadd_recent_file(cl.drawing.c_str());
    } else {
      EIwarning(154);
    }
  } else if (!shift_held && cl.open_at_start) {
    opened = open() == 0;
  }

  set_mode(drawing_, stream_, CLcmd_select);
  // Zoom to fit falls back to actual size when it fails; neither view change counts as a
  // modification.
  if (cl.zoom_to_fit) {
    if (!CLzoom_to_fit(drawing_, stream_)) CLactual_size(drawing_, stream_);
    drawing_->settings.modified = 0;
  }
  // Print-and-exit acts only when a drawing was opened; returning false ends the program whether
  // printing worked or not.
  if (cl.print_and_exit && opened) {
    set_mode(drawing_, stream_, CLcmd_select);
    if (!EIprint_drawing(drawing_)) EIwarning(EImsg_not_implemented);
    return false;
  }
  if (!cl.macro_file.empty()) {
    DBset_active_drawing(drawing_);
    // The macro's result is not checked: a failing start-up macro still leaves the program
    // running.
    MLrun_file(cl.macro_file.c_str());
  }
  auto_save_.interval = EIsettings_in_use().auto_save_interval;
  return true;
}

// --- commands ----------------------------------------------------------------

int FWdesktop::command(int id) {
  switch (id) {
    case CLcmd_new: return new_drawing();
    case CLcmd_open: return open();
    case CLcmd_save: return save();
    case CLcmd_save_as: return save_as();
    case CLcmd_exit:
      if (close_window) close_window();
      return 0;
    case EIhelp_using:
    case EIhelp_contents: return EIhelp(id) ? 0 : -1;
    case CLcmd_debug_panel:
      if (EIdebug_state() && show_debug_panel) show_debug_panel();
      return 0;
    default: break;
  }
  // Every id the shell does not answer itself goes to the dispatcher with the current drawing and
  // stream; CLnot_available becomes warning EImsg_not_implemented and -1, any other result is
  // passed back as it is.
  int r = dispatch_command(id, drawing_, stream_);
  if (r == CLnot_available) {
    EIwarning(EImsg_not_implemented);
    return -1;
  }
  return r;
}

bool FWdesktop::save_changes_query() {
  // Yes saves (an untitled drawing goes through Save As, so cancelling its dialog abandons too);
  // No discards; Cancel or any other answer abandons.
  if (!drawing_ || !drawing_->settings.modified) return true;
  switch (EIyes_no_cancel(31)) {
    case EIanswer_ok: return save() == 0;
    case EIanswer_no: return true;
    default: return false;
  }
}

int FWdesktop::new_drawing() {
  if (!save_changes_query()) return -1;
  // The old drawing is freed only inside replace_drawing, after the new one exists, so a failure
  // here keeps the old work.
  Drawing* d = DBnew_drawing();
  if (!d) {
    EIwarning(EImsg_drawing_too_big);
    return -1;
  }
  replace_drawing(d, "");
  drawing_->settings.modified = 0;
  set_mode(drawing_, stream_, CLcmd_select);
  return 0;
}

int FWdesktop::open() {
  if (!save_changes_query()) return -1;
  // With no dialog callback the path is empty and Open counts as refused.
  std::string path = choose_open_path ? choose_open_path() : std::string();
  if (path.empty()) return -1;
  EIwait_cursor(true);
  int r = open_by_name(path);
  EIwait_cursor(false);
  if (r == 0) CLadd_recent_file(path.c_str());
  return r;
}

int FWdesktop::open_by_name(const std::string& path) {
  EIpreview preview;
  // The current drawing stays until the new one is read: a file that
  // cannot be read leaves the work as it was.
  Drawing* d = DBopen_drawing_file(path.c_str(), &preview);
  if (!d) return -1;
  replace_drawing(d, path);
  // The preview is stored after replace_drawing, which clears it; in the other order it would be
  // lost.
  preview_ = std::move(preview);
  drawing_->settings.modified = 0;
  return 0;
}

// Any non-zero result of the save routine becomes -1; the make_backup choice is passed through.
int FWdesktop::write_file(const std::string& path) {
  CLforget_drawing(drawing_);  // the picking tree is no part of the file
  // The one save routine: the old file stays as it was unless the new one
  // is complete on the disk.
  return DBsave_drawing_file(drawing_, path.c_str(), &preview_, make_backup) == 0 ? 0 : -1;
}

int FWdesktop::save() {
  if (!drawing_) return -1;
  if (path_.empty()) return save_as();
  if (write_file(path_) != 0) return -1;
  // The modified flag is cleared only after a successful write, so a failed save still counts as
  // unsaved work.
  drawing_->settings.modified = 0;
  return 0;
}

int FWdesktop::save_as() {
  if (!drawing_) return -1;
  std::string path = choose_save_path ? choose_save_path(path_) : std::string();
  if (path.empty()) return -1;
  // The chosen name goes through EIdrawing_file_name; path, title and recent files change only
  // after the write succeeds, so a failed Save As keeps the old name.
  path = EIdrawing_file_name(path);
  if (write_file(path) != 0) return -1;
  path_ = path;
  drawing_->settings.modified = 0;
  title_changed();
  CLadd_recent_file(path.c_str());
  return 0;
}

// --- idle work and closing -------------------------------------------------------

bool FWdesktop::idle(double now) {
  if (!drawing_) return false;
  // One redraw step per call; the return value tells the caller whether another call is needed.
  if (CLredraw_pending(drawing_)) CLredraw_step(drawing_, stream_);
  if (auto_save_.due(now)) {
    set_mode(drawing_, stream_, CLcmd_select);
    // Save itself, through the same routine (an untitled drawing asks for
    // its name).
    if (save() == 0) EIprompt(EIstring(30136));
  }
  return CLredraw_pending(drawing_);
}

bool FWdesktop::close_questions() {
  // Closing is refused with warning 79 while a text edit or a modal dialog is open.
  if (CLtext_edit_open() || (dialog_open && dialog_open())) {
    EIwarning(79);
    return false;
  }
  set_mode(drawing_, stream_, CLcmd_select);
  if (!save_changes_query()) return false;
  // Message 89 is asked only when remote links exist; any answer but OK keeps the program open.
  if (EIremote_links_exist() && EIyes_no(89) != EIanswer_ok) return false;
  return true;
}

void FWdesktop::shut_down() {
  // Everything that may refer to the drawing is let go before it is freed; drawing_ is nulled so
  // the destructor does nothing more.
  EIhelp(EIhelp_quit);
  MLfree_environment();
  DBset_active_drawing(nullptr);
  if (drawing_) {
    CLforget_drawing(drawing_);
    DBfree_drawing(drawing_);
  }
  drawing_ = nullptr;
}
