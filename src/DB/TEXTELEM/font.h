// Font records and the String records that hold their face names.
//
// A drawing's fonts form a chain from its `fonts` field through
// `next_font`; the first one is the drawing's default font, which new text
// notes take. A new drawing gets the default face (string 4005) at 12 points.
#pragma once

#include "DB/records.h"

// Point size of the default font of a new drawing.
constexpr int DBdefault_font_size = 12;

// A Font with a name String of its own, the size and the three style flags;
// none when memory is exhausted (nothing is left behind). Not in any chain.
Font* DBnew_font(const char* face, int size, int bold, int italic, int underline);
// The default font of a new drawing: face string 4005, size 12, no styles.
Font* DBnew_default_font();
// Face name of a font; "" when it has none.
const char* DBfont_face(const Font* f);
