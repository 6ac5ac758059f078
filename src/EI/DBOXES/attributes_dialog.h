// The Attributes dialog's model (menu "&Attributes...", dialog "Attributes")
// and its report (dialog "Attribute Report"), without widgets: which records
// the dialog works on, the list of names and values, New, Remove, Move To
// Top / Bottom, Set, and the report table.
//
// The dialog works on the drawing record ("Drawing") or on the qualifying
// selected elements ("Elements"): every selected element except dimensions
// and characteristic points that are invisible or have no point graphics.
// A name whose carriers hold different values shows "***".
#pragma once

#include <string>
#include <vector>

#include "DB/records.h"

struct EIattribute_line {
  std::string name;
  std::string value;  // "***" when the records disagree
};

struct EIattributes_dialog {
  Drawing* drawing = nullptr;
  bool of_elements = false;
  std::vector<Genobj*> records;  // the drawing, or the qualifying elements
  std::vector<EIattribute_line> lines;
};

// A selected element the dialog may work on.
bool EIattribute_element_qualifies(Drawing* drawing, Genobj* element);
// "Elements" is offered only when some selected element qualifies.
bool EIattributes_elements_offered(Drawing* drawing);

// Opening the dialog, and switching "Attributes Of:": the records and the
// list read again. Elements asked for while none qualifies gives the drawing.
void EIattributes_load(EIattributes_dialog& dialog, Drawing* drawing, bool of_elements);

// New: "Attribute N", N one more than the largest number after that prefix
// among the listed names (1 when none), set to the empty text on every
// record; the drawing is marked modified. Returns the new name.
std::string EIattributes_new_name(const EIattributes_dialog& dialog);
std::string EIattributes_new(EIattributes_dialog& dialog);
// Remove, Move To Top (where 0) / Move To Bottom (1) of the line `index` on
// every record that carries it. 0 for an index outside the list, else 1.
int EIattributes_remove(EIattributes_dialog& dialog, int index);
int EIattributes_move(EIattributes_dialog& dialog, int index, int where);
// Set: the line `index` takes the edited name and value on every record
// that carries its old name. A name another line has is refused with 4064
// "Duplicate attribute name." (returned); 0 when done or nothing to do.
int EIattributes_set(EIattributes_dialog& dialog, int index, const char* name, const char* value);

// --- the report -----------------------------------------------------------------

// `settings.attrib_report_settings` = a + 2·b + 8·c: a 1 clipboard, 0 file;
// b the separator (0 tab, 1 comma, 2 space); c the maximum column width (0
// no limit).
struct EIreport_options {
  bool clipboard = false;
  int separator = 0;
  int max_width = 0;
};
EIreport_options EIreport_options_from(int settings);
int EIreport_options_to(const EIreport_options& options);
// The table: the names, a rule of '-', then a line per record that carries
// an attribute (the drawing record always), each ended by CR LF.
std::string EIattributes_report(const EIattributes_dialog& dialog, const EIreport_options& options);
// Report OK: the options are kept in the drawing (undoable) and the table
// goes to the file at `path` or to the clipboard. 1 written; 0 after message
// 2000 + the error number for a file, 2012 when the clipboard cannot take it;
// -1 (nothing shown) while the clipboard is not available.
int EIattributes_write_report(EIattributes_dialog& dialog, const EIreport_options& options, const char* path);
