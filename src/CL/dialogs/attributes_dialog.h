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

struct CLattribute_line {
  std::string name;
  std::string value;  // "***" when the records disagree
};

struct CLattributes_dialog {
  Drawing* drawing = nullptr;
  bool of_elements = false;
  std::vector<Genobj*> records;  // the drawing, or the qualifying elements
  std::vector<CLattribute_line> lines;
};

// A selected element the dialog may work on.
bool CLattribute_element_qualifies(Drawing* drawing, Genobj* element);
// "Elements" is offered only when some selected element qualifies.
bool CLattributes_elements_offered(Drawing* drawing);

// Opening the dialog, and switching "Attributes Of:": the records and the
// list read again. Elements asked for while none qualifies gives the drawing.
void CLattributes_load(CLattributes_dialog& dialog, Drawing* drawing, bool of_elements);

// New: "Attribute N", N one more than the largest number after that prefix
// among the listed names (1 when none), set to the empty text on every
// record; the drawing is marked modified. Returns the new name.
std::string CLattributes_new_name(const CLattributes_dialog& dialog);
std::string CLattributes_new(CLattributes_dialog& dialog);
// Remove, Move To Top (where 0) / Move To Bottom (1) of the line `index` on
// every record that carries it. 0 for an index outside the list, else 1.
int CLattributes_remove(CLattributes_dialog& dialog, int index);
int CLattributes_move(CLattributes_dialog& dialog, int index, int where);
// Set: the line `index` takes the edited name and value on every record
// that carries its old name. A name another line has is refused with 4064
// "Duplicate attribute name." (returned); 0 when done or nothing to do.
int CLattributes_set(CLattributes_dialog& dialog, int index, const char* name, const char* value);

// --- the report -----------------------------------------------------------------

// `settings.attrib_report_settings` = a + 2·b + 8·c: a 1 clipboard, 0 file;
// b the separator (0 tab, 1 comma, 2 space); c the maximum column width (0
// no limit).
struct CLreport_options {
  bool clipboard = false;
  int separator = 0;
  int max_width = 0;
};
CLreport_options CLreport_options_from(int settings);
int CLreport_options_to(const CLreport_options& options);
// The table: the names, a rule of '-', then a line per record that carries
// an attribute (the drawing record always), each ended by CR LF.
std::string CLattributes_report(const CLattributes_dialog& dialog, const CLreport_options& options);
// Report OK: the options are kept in the drawing (undoable) and the table
// goes to the file at `path` or to the clipboard. 1 written; 0 after message
// 2000 + the error number for a file, 2012 when the clipboard cannot take it;
// -1 (nothing shown) while the clipboard is not available.
int CLattributes_write_report(CLattributes_dialog& dialog, const CLreport_options& options, const char* path);
