// The in-place text editor: text notes, dimension texts and equations are
// typed on the drawing itself, in one edit control of the host laid over the
// text's box (EIhost::editor_...). This module keeps the edit focus (the text
// being typed, DBctx().text_being_edited, so that the database and the
// renderer see it), opens, grows, places and hides the control, filters its
// keys, and commits the typed text to the element when the edit ends.
//
// Ending an edit is edit_focus_set with none: the text is committed, and a
// text the element refuses asks "Undo editing" or "Continue editing"; with
// Continue the edit goes on and the focus stays.
#pragma once

#include "EG/device.h"

struct Drawing;
struct GraphicsStream;
struct Text_elem;

// Longest texts, in characters.
constexpr int CLeditor_max_text = 4000;      // notes and equations
constexpr int CLeditor_max_dim_text = 99;    // dimension texts

// Commits the current edit and starts editing `text` (none: no edit).
// 1 when the focus is now `text`; 0 when it stayed where it was (the user
// chose to go on editing a refused text, or no editor could be made).
int edit_focus_set(GraphicsStream* gs, Text_elem* text);
// Lays the editor over `text` with its text, and gives it the focus. 1
// done, 0 when the host has no editor.
int editor_open(GraphicsStream* gs, Text_elem* text);
// Hides the editor; the area it covered is drawn again.
void editor_hide();
// Stores the typed text into `text`: 2 when the user chose to continue
// editing a refused text, 1 otherwise (also when the element went because
// its text was emptied).
int editor_commit(Text_elem* text);
// A click at `at` (LU) goes to the editor, so that the caret lands there.
void editor_click(GraphicsStream* gs, EGpoint at);
// Enlarges the editor to what has been typed (it never shrinks).
void editor_grow(GraphicsStream* gs);
// Undo, Delete, Cut, Copy, Paste and Paste Link (203..208) go to the edit
// control that has the focus: the text editor, else another edit box of the
// host. 1 when a control took the command, 0 when none has the focus.
int editor_command(int id);
// The view moved (zoom or scroll): the editor follows its text.
void editor_follow_view(GraphicsStream* gs);
// The stream goes away: an edit in it ends without a commit.
void CLeditor_stream_gone(GraphicsStream* gs);

// The text being typed, none when no edit runs.
Text_elem* CLedited_text();
// The editor's rectangle in device pixels (as last placed).
EGdevice_rect CLeditor_rect();

// --- What the other command modules call ---------------------------------------

// A text is being edited in place.
bool CLtext_edit_open();
// Ends the edit (committing its text). 1 when no edit runs any more, 0 when
// the user chose to continue editing.
int CLclose_text_edit();
// Opens `text` for editing with the caret at `at` (LU) in the drawing's
// main stream `gs`. 1 when opened, 0 otherwise.
int CLopen_text_edit(Drawing* drawing, GraphicsStream* gs, Text_elem* text, EGpoint at);
// Installs the editor's key and change handlers with the host, and the
// database's and graphics engine's hooks (start-up).
void CLinit_text_editor();
