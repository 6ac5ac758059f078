// Calls of the command layer into parts that are not built yet: the
// in-place text editor. Each answers "not available" (0 or false, never
// success) until its layer declares the real function in its own header and
// this stand-in (declaration and definition) is deleted.
#pragma once

#include "EG/device.h"

struct Drawing;
struct GraphicsStream;
struct Text_elem;

// A text is being edited in place. False while no editor exists.
bool CLtext_edit_open();
// Ends the edit in place (its text is taken). 1 when ended, 0 when no edit
// could be ended or the editor is not available.
int CLclose_text_edit();
// Opens `text` for editing in place with the caret at `at` (LU). 1 when
// opened, 0 when not available.
int CLopen_text_edit(Drawing* d, GraphicsStream* gs, Text_elem* text, EGpoint at);
