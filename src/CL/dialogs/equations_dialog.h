// The Equations dialog's model (menu "  &Equations...", command 323, the
// modeless dialog "Equations"), without widgets: the list of the drawing's
// equations, the edit box, and the buttons To Top, To Bottom, Recalc, New,
// Delete, Find and Close.
//
// A host shows `entries` in the list box, `selected` as its selection,
// `edit` in the edit box, enables Recalc after `recalc_enabled` and makes
// `default_button` the default; it calls the functions below for the
// user's actions and shows what they return (each shows its own messages
// through EI). While the dialog is open, the rest of the program calls
// CLequations_changed after it changed equations, and the list follows.
#pragma once

#include <string>
#include <vector>

#include "DB/records.h"

// Control ids of the dialog (5200).
enum : int {
  CLeqdlg_close = 2,
  CLeqdlg_edit = 4,
  CLeqdlg_list = 6,
  CLeqdlg_to_top = 5201,
  CLeqdlg_to_bottom = 5202,
  CLeqdlg_new = 5203,
  CLeqdlg_delete = 5204,
  CLeqdlg_recalc = 5205,
  CLeqdlg_find = 5210,
};

struct CLequation_entry {
  Equation* equation = nullptr;
  std::string text;  // the list's line: the printable characters of the text
};

struct CLequations_dialog {
  Drawing* drawing = nullptr;
  std::vector<CLequation_entry> entries;
  int selected = -1;  // -1: none (after New)
  std::string edit;
  bool recalc_enabled = false;
  int default_button = CLeqdlg_close;
  bool edit_focus = false;  // New puts the focus in the edit box
};

// The line of the list for an equation's text: line breaks and other
// control characters dropped.
std::string CLequation_line(const char* text);

// Opens the dialog on `drawing`: the equations ordered by the tops of their
// boxes (higher first), then their left edges (larger first); the first
// selected and its text in the edit box; Recalc disabled. The dialog is
// then the open one (at most one is).
void CLequations_open(CLequations_dialog& dialog, Drawing* drawing);
// Close, or closing the window: the list goes; no dialog is open.
void CLequations_close(CLequations_dialog& dialog);
// The open dialog, or none.
CLequations_dialog* CLequations_open_dialog();

// Selecting entry `index` shows its text in the edit box.
void CLequations_select(CLequations_dialog& dialog, int index);
// The edit box changed: Recalc is enabled while it is not empty, and then
// is the default button.
void CLequations_edit_changed(CLequations_dialog& dialog, const std::string& text);

// Recalc. With an entry selected: an edit box of white space only deletes
// the equation (as Delete); otherwise the text becomes the equation's
// (refused for a frozen equation with 4070), in an undo step of its own.
// With none selected and a non-empty text: a new equation just below the
// last one of the list, at its left edge (at the origin when the list is
// empty), appended to the list on success and gone on failure. 0 when
// done, else the message shown (the equation keeps its old text and the
// undo step is dropped). Close becomes the default button.
int CLequations_recalc(CLequations_dialog& dialog);
// New: no entry selected, the focus in the edit box.
void CLequations_new(CLequations_dialog& dialog);
// Delete: the selected equation alone is selected in the drawing and the
// Delete command runs on it. 1 when deleted.
int CLequations_delete(CLequations_dialog& dialog);
// To Top and To Bottom: the selected entry moves to the first or last place
// of the list (only the list's order changes).
void CLequations_to_top(CLequations_dialog& dialog);
void CLequations_to_bottom(CLequations_dialog& dialog);
// Find: the edit box's text (at most 159 characters) as a part of an entry,
// in any letter case, searched in the entries after the selected one, then
// from the first up to it. The entry found is selected (the edit box keeps
// the search text); false and no change when none holds it.
bool CLequations_find(CLequations_dialog& dialog);

// The list follows the drawing: entries of equations no longer in it go,
// edited ones show their new text, new ones are appended. Called for the
// open dialog by whatever changed equations.
void CLequations_refresh(CLequations_dialog& dialog);
void CLequations_changed(Drawing* drawing);
