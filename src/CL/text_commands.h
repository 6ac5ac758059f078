// The text style commands on the selected texts (notes, dimension texts and
// equations): bold, italic and underline (702, 703, 704: F6, F7, F8), one
// size larger or smaller (705, 706), the left or right edges lined up (710,
// 712). The font dialog (701, 708, 709, 711) is the host's, over the model
// of CL/dialogs/font_dialog.h.
//
// A style command builds each text's new Font from its current one,
// replacing only what it changes, and sets the default font for new texts
// the same way; the toggles take their new state from the first selected
// text (or the default font when none is selected), so the tool buttons show
// the default's state.
#pragma once

struct Drawing;
struct GraphicsStream;

enum : int {
  CLcmd_text_style = 701,
  CLcmd_text_bold = 702,
  CLcmd_text_italic = 703,
  CLcmd_text_underline = 704,
  CLcmd_text_larger = 705,
  CLcmd_text_smaller = 706,
  CLcmd_text_face = 708,
  CLcmd_text_size = 709,
  CLcmd_text_align_left = 710,
  CLcmd_text_style_key = 711,
  CLcmd_text_align_right = 712,
};

// Runs text command `id` (702..706, 710, 712): -1 (done at once).
int CLtext_command(int id, Drawing* d, GraphicsStream* gs);
// Steps every selected text to the next larger (direction > 0) or smaller
// size of its face, then resets the default font likewise. 1 when a text
// changed.
int CLstep_text_size(Drawing* d, GraphicsStream* gs, int direction);
// The default font's state of the style toggles (the tool buttons and menu
// checks of 702..704).
bool CLtext_style_on(Drawing* d, int id);
