// Field-by-field comparison of two record graphs, walking the field tables:
// the check that a drawing read back from its file is the drawing saved.
#pragma once

#include <string>

#include "DB/genobj.h"

// Compares the records reachable from `a` with those reachable from `b`,
// paired in allocation order (the order a save writes and a read makes
// them). Records must have the same types and fields; references must lead
// to paired records. What a file does not keep is not compared: the length
// a record was given, its transient marks and the parity, and fields that
// are never saved (Z, z); integers of the 16-bit letters (i, b, f, [) by
// their low 16 bits, all a file keeps of them. A reference to a record outside the graph counts
// as none. True when equal; otherwise `*difference` (may be none) says
// where they first differ.
bool DBcompare_graphs(Genobj* a, Genobj* b, std::string* difference);
