// Text elements: text notes, dimension texts and equations share a prefix
// (text String, top-left position, cached box, Font). This file holds the
// creation of notes, replacing the text of any of the three, the string a
// note shows (its variable references replaced by values), the number
// format shared with dimension texts, the font chain's find-or-create and
// default, and the box used for picking.
#pragma once

#include <string>

#include "DB/grelem.h"
#include "DB/records.h"

struct GraphicsStream;

// A new note (not inserted) holding a copy of `text`, at (x, y), with the
// active drawing's first font, text colour and decimal places. None when
// memory is exhausted (nothing is left behind).
Text_note* DBnew_text_note(const char* text, DBpoint position);

// Replaces the text of a note, dimension text or equation with `string`.
// Without `copy` the element takes `string` over (freed on failure); with
// it a new String with 8 characters to spare is made from it and the
// caller keeps `string`. A dimension text is parsed and committed
// (DBset_dimension_text) and keeps its centre; other texts keep their
// top-left corner. 0 when done; 1 when a parse error was shown and the
// user chose to keep editing; 0 also after a parse error otherwise (the
// old text stays).
int DBset_text(Text_elem* text, String* string, int copy);
// Puts `string` (owned from now on) in place of the text without any parse
// (undoable; the old String is freed). A dimension text keeps its centre.
// 1 done.
int DBreplace_text_string(Text_elem* text, String* string, int copy);

// The string a text shows: a note's text with each "?name" of a variable
// that has a value replaced by the value; a dimension's text; an
// equation's text. Returned as characters so that nothing is allocated in
// the database.
std::string DBtext_string(Text_elem* text);

// The common number format: "%.*f" with `ndigits` decimals (an infinity or
// NaN gives the largest finite double of its sign), "%.*g" with
// ndigits + 1 significant digits when that is longer than ndigits + 16
// characters, and the user's decimal separator for '.'.
std::string DBformat_number(double value, int ndigits);

// ---------------------------------------------------------------------------
// Fonts.

// The first Font of the drawing's chain with exactly this face (case
// matters), size and style flags; with `create` a new one (recorded as
// added) pushed on the front of the chain, so becoming the default. None
// when not found without `create`, or memory is exhausted.
Font* DBfind_font(Drawing* drawing, GraphicsStream* gs, int create, const char* name, int size, int bold,
                  int italic, int underline);
// The default face (string 4005) at 12 points without styles, created when
// missing.
Font* DBdefault_font(Drawing* drawing, GraphicsStream* gs);
// Moves `font` to the front of the chain (undoable). 1 done (also when it
// is first already), 0 when it is not in the chain (an assertion).
int DBset_default_font(Drawing* drawing, Font* font);

// ---------------------------------------------------------------------------
// Boxes, picking and selection.

// The text metrics the boxes are measured with: width and height in logical
// units of `chars` in the text element's font, 1 with the answer and 0 when
// not available. The graphics engine installs its own at start-up; without
// one (or while it answers 0) a box is estimated from the point size.
// Returns the hook that was installed before.
using DBtext_extent_fn = int (*)(Text_elem* text, const char* chars, int* width, int* height);
DBtext_extent_fn DBset_text_extent_hook(DBtext_extent_fn hook);

// The text's box in drawing coordinates: the cached box when known, else
// measured from the text and its font; a selected text's box is grown by
// the selection-handle size.
DBbox DBtext_box(Drawing* drawing, Text_elem* text);
// Distance from the point to the box (0 inside).
double DBtext_distance(Drawing* drawing, Text_elem* text, DBpoint point);
int DBtext_near(Drawing* drawing, Text_elem* text, DBpoint point, double tol);
// The box lies strictly inside the box spanned by the corners.
int DBtext_in_box(Drawing* drawing, Text_elem* text, DBpoint c1, DBpoint c2);
// Selection of a text: closes the in-place editor when its text loses its
// last selection; a dimension text passes the change to its dimension (a
// deselection only while the dimension is selected). 1 done.
int DBtext_select(GraphicsStream* gs, Text_elem* text, int on);
// The in-place editor, which lives above the database, installs how it is
// closed (1 when the edit ended).
void DBset_close_text_edit_hook(int (*close)());

// Selection-handle size in logical units, by which a selected text's box
// grows on every side.
constexpr int DBselection_handle_size = 4;
