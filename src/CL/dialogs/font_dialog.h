// The font dialog's model (commands 701 and 711 "Set the text style.", 708
// "Set the font of the text.", 709 "Set the size of the text."), without
// widgets: the face, the point size and the three styles, the list of sizes
// the face offers, "Change Selected" and "Set Default", and what OK does.
//
// It opens on the font of the first selected text (or, with no text
// selected, the drawing's default font). OK gives every selected text the
// Font of the chosen face, size and styles (found or made in the drawing's
// chain) and, with Set Default, makes that Font the default for new texts;
// without it the default stays what it was.
#pragma once

#include <string>
#include <vector>

struct Drawing;
struct GraphicsStream;

struct CLfont_dialog {
  Drawing* drawing = nullptr;
  int command = 0;  // the command that opened it
  // Which control has the focus on opening: the face list (708), the size
  // (709) or the face list of the whole style (701, 711).
  enum Focus : int { face_list = 0, size_box = 1 } focus = face_list;
  std::string face;
  int size = 12;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::vector<int> sizes;  // the face's sizes, ascending
  bool change_selected = false;
  bool change_selected_enabled = false;  // some text is selected
  bool set_default = true;
};

// Smallest and largest point size the dialog accepts.
constexpr int CLfont_min_size = 1;
constexpr int CLfont_max_size = 1638;

// Opening for command `command` (701, 708, 709 or 711).
void CLfont_dialog_load(CLfont_dialog& dialog, Drawing* drawing, int command);
// A face chosen in the list: its sizes follow.
void CLfont_dialog_set_face(CLfont_dialog& dialog, const std::string& face);
// OK: 1 done (the texts and the default as above; the changed texts are
// invalidated on `gs`); 0 with a beep for an empty face or a size outside
// 1..1638 (the dialog stays).
int CLfont_dialog_ok(CLfont_dialog& dialog, GraphicsStream* gs);
