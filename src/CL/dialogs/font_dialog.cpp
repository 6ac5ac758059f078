// The font dialog's model: see font_dialog.h.
#include "CL/dialogs/font_dialog.h"

#include "CL/commands.h"
#include "CL/select.h"
#include "DB/DRAWING/drawing.h"
#include "DB/DRAWING/settings.h"
#include "DB/TEXTELEM/font.h"
#include "DB/TEXTELEM/text.h"
#include "DB/genobj.h"
#include "DB/undo.h"
#include "EG/fonts.h"
#include "EG/prims.h"
#include "EI/ei.h"

void CLfont_dialog_load(CLfont_dialog& dialog, Drawing* drawing, int command) {
  dialog = CLfont_dialog{};
  dialog.drawing = drawing;
  dialog.command = command;
  // Command 709 opens with the size box focused; every other command starts in the face list.
  dialog.focus = command == 709 ? CLfont_dialog::size_box : CLfont_dialog::face_list;
  std::vector<Text_elem*> texts = drawing ? CLselected_texts(drawing) : std::vector<Text_elem*>{};
  // The font comes from the first selected text when it has one, else from the head of the
  // drawing's font chain. With neither, the defaults of CLfont_dialog stay.
  const Font* f = !texts.empty() && texts[0]->font ? texts[0]->font : drawing ? drawing->fonts : nullptr;
  if (f) {
    dialog.face = DBfont_face(f);
    dialog.size = f->size;
    dialog.bold = f->bold != 0;
    dialog.italic = f->italic != 0;
    dialog.underline = f->underline != 0;
  }
  dialog.change_selected_enabled = !texts.empty();
  dialog.change_selected = !texts.empty();
  dialog.set_default = true;
  dialog.sizes = EGfont_sizes(dialog.face.c_str());
}

void CLfont_dialog_set_face(CLfont_dialog& dialog, const std::string& face) {
  dialog.face = face;
  dialog.sizes = EGfont_sizes(face.c_str());
}

int CLfont_dialog_ok(CLfont_dialog& dialog, GraphicsStream* gs) {
  Drawing* d = dialog.drawing;
  // Checked before any undo step, so a refused OK leaves the drawing untouched.
  if (!d || dialog.face.empty() || dialog.size < CLfont_min_size || dialog.size > CLfont_max_size) {
    EIbeep();
    return 0;
  }
  std::vector<Text_elem*> texts = dialog.change_selected ? CLselected_texts(d) : std::vector<Text_elem*>{};
  // With no texts to change and no default to set, the dialog closes without an undo step.
  if (texts.empty() && !dialog.set_default) return 1;
  CLrestart_undo();
  Font* old_default = d->fonts;
  Font* f = DBfind_font(d, gs, 1, dialog.face.c_str(), dialog.size, dialog.bold, dialog.italic, dialog.underline);
  // Returning 1 closes the dialog even though no font was found or made.
  if (!f) return 1;  // out of memory: nothing changed
  for (Text_elem* t : texts) {
    // Texts already using this Font are skipped, so their boxes are kept.
    if (t->font == f) continue;
    DBset_ref(&t->font, f);
    // For a text that changes font, all four box sides are set to -1 through DBset_int, so the box
    // measured for the old font is not kept.
    DBset_int(&t->box.top, -1);
    DBset_int(&t->box.left, -1);
    DBset_int(&t->box.bottom, -1);
    DBset_int(&t->box.right, -1);
  }
  // A new Font goes to the front of the chain: the default is the one asked
  // for only with Set Default.
  DBset_default_font(d, dialog.set_default ? f : old_default);
  DBset_modified(d, 1);
  if (gs && gs->mapped) gs_invalidate(gs, nullptr);
  return 1;
}
