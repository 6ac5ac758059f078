// Fonts: a drawing's Font records made into device fonts for the mapping of
// a stream, so that a text keeps its size on paper at every zoom and on every
// device; the symbol face drawn through a table of our own; the text metrics
// the database measures its text boxes with; the compaction of a drawing's
// font chain.
//
// A Font's `handle` points at a description the engine keeps for the life of
// the program (the font as it is made on one kind of device at one height,
// with its metrics), shared by every Font that realises to the same. Fonts are
// realised once per change of a stream's mapping (fonts_realize_all); a text
// whose font was realised for another height or device (a font made since,
// another stream) is realised when it is selected, so nothing is ever drawn
// at a stale size.
//
// Sections:
//   heights and realisation   EGfont_height, font_realize, fonts_realize_all,
//                             fonts_free_all, font_pitch_family
//   texts                     EGselect_text_font, EGtext_extent,
//                             EGrecompute_text_boxes, the measuring device
//   the symbol face           EGsymbol_text and its table
//   sizes                     EGfont_sizes, EGnext_font_size
//   the chain                 fonts_compact
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "EG/device.h"

struct Drawing;
struct Font;
struct GraphicsStream;
struct Text_elem;

// ---------------------------------------------------------------------------
// Heights and realisation.

// The realisation checks: a font whose height is off by this fraction of
// the height asked for, or whose aspect is off by this fraction of the
// device's, is replaced by the fallback face.
constexpr double EGfont_height_error_limit = 0.375;
constexpr double EGfont_aspect_error_limit = 0.501;
// Strings: the face of the fallback (a face that scales to every height)
// and the face name of the symbol font.
enum : int {
  EGmsg_symbol_face = 376,    // "Formwright GD&T"
  EGmsg_fallback_face = 4010, // "Modern"
};
// The face the symbol font is drawn with: it covers the technical symbols
// of the table below.
constexpr const char* EGsymbol_device_face = "Symbola";

// The logical height asked for a font of `points` on a surface of `scale`
// LU per drawing unit: -trunc(points × 4/3 × units_per_inch × scale /
// settings.scale / 72 + 0.5), negative so that it is the height of the
// characters rather than of their cells, within 16 bits. A 12-point font at
// scale 1 in inches on 100 LU per inch gets -22.
int EGfont_height(const Drawing* drawing, double scale, int points);

// (Re)makes the font's device font for the stream's mapping: the height by
// EGfont_height, weight 700 when bold, italic and underline from the flags,
// the face's pitch and family; replaced by the fallback face when the
// device's font misses the height or the aspect (the checks above). Sets
// the symbol-font flag from the face name. The stream must be drawing, and
// not a picture (an assertion). 1 done.
int font_realize(GraphicsStream* gs, Font* font, Drawing* drawing);
// Realises every font of the root drawing of `drawing` and of all its block
// definitions. Called after every change of the stream's mapping. 1 done.
int fonts_realize_all(Drawing* drawing, GraphicsStream* gs);
// Lets go of every device font of the root drawing (none: the active one)
// and its block definitions; each is made again when next needed.
void fonts_free_all(Drawing* drawing = nullptr);
// The pitch-and-family byte of a face on the stream's device; the last
// answer when the device knows no such face.
int font_pitch_family(const char* face, GraphicsStream* gs);

// The description a Font was last realised to (for tests and diagnostics):
// none before its first realisation.
const EGfont* EGrealized_font(const Font* font);
// The font was replaced by the fallback face when last realised.
bool EGfont_fell_back(const Font* font);

// ---------------------------------------------------------------------------
// Texts.

// Selects the font of a text into the stream's device, realising it first
// when it was realised for another height or device. 1 done, 0 when the
// text has no font (the current font stays).
int EGselect_text_font(GraphicsStream* gs, Text_elem* text);
// The characters a text's device draws for `chars`: the symbol face's bytes
// through its table, every other font's as they are.
std::string EGtext_device_chars(const Text_elem* text, std::string_view chars);
// Width and height in LU of `chars` (lines separated by LF) in the text's
// font at the scale of the drawing's view, measured by the measuring device
// as gs_text_box measures a box: the widest line, and one line advance
// (height plus external leading) per line. 1 with the answer, 0 when the
// text has no font. Start-up hands it to the database as its text metrics.
int EGtext_extent(Text_elem* text, const char* chars, int* width, int* height);
// Every text of the drawing gets its box at the scale of the picture stream
// `gs` (a picture being laid out). 1 done, 0 when the stream is not mapped.
int EGrecompute_text_boxes(Drawing* drawing, GraphicsStream* gs);
// The device that measures texts outside drawing (the host installs one
// made like its windows' devices; none: the fixed model of EGmodel_metrics).
// Kept by the caller.
void EGset_measuring_device(const EGdevice* device);
const EGdevice* EGmeasuring_device();

// ---------------------------------------------------------------------------
// The symbol face.

// The text of a symbol-font string as UTF-8: each byte with a symbol in the
// table becomes that symbol, every other byte stays what it is (ASCII as
// itself, a byte above 127 as the Latin-1 character).
std::string EGsymbol_text(std::string_view bytes);
// The code point the table gives a byte, 0 when it has none.
char32_t EGsymbol_of(unsigned char byte);

// ---------------------------------------------------------------------------
// Sizes.

// The point sizes of a face, ascending, as the measuring device offers them.
std::vector<int> EGfont_sizes(const char* face);
// The next larger (direction > 0) or smaller (< 0) size of the face's list
// after `size`; 0 when there is none.
int EGnext_font_size(const char* face, int size, int direction);

// ---------------------------------------------------------------------------
// The chain.

// Merges duplicate fonts of the drawing (every text of a font moves to its
// later twin, which becomes the default when the first font was merged) and
// unlinks and frees the fonts that no text uses, except the default font.
// Undoable.
void fonts_compact(Drawing* drawing);
