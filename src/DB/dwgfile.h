// The native drawing file: its header with the preview information, and the
// record stream that carries every record reachable from a drawing.
//
// The record stream is generic: each record is written and read field by
// field under its type's field table (DB/registry.h), references become
// 1-based record numbers in the save numbering (DB/index_tables.h) and are
// turned back into references once every record is read. Only three things
// are special: the size word, the String's length word and the choice of the
// root drawing. The same stream without the header carries selections
// through the clipboard and the records of block files.
//
// Sections:
//   header            EIwrite_file_header, EIread_file_header, versions
//   record stream     DBwrite_drawing, DBwrite_marked_records, DBread_drawing,
//                     DBread_object_list, DBread_records
//   whole files       DBsave_drawing, DBopen_drawing and their file forms
//   helpers           size words, equation separators, error messages
#pragma once

#include <string>
#include <vector>

#include "DB/records.h"
#include "UT/iostream.h"

// ---------------------------------------------------------------------------
// Header.

constexpr int DBfile_version = 5;             // a preview picture follows the header
constexpr int DBfile_version_no_picture = 4;  // none follows
constexpr long EIpreview_field = 128;         // title and comments fields
constexpr int EIpreview_no_mapping = 7;       // mapping mode of "no picture"

// Preview information, kept beside a drawing and stored in the file header:
// title, comments, and a picture of four values. The picture's bits are the
// bytes of the file, kept as read and written back unchanged.
struct EIpreview {
  std::string title;     // up to 128 characters
  std::string comments;  // up to 128 characters
  int mapping_mode = EIpreview_no_mapping;
  int x_extent = 0;
  int y_extent = 0;
  bool has_picture = false;
  std::vector<unsigned char> picture;
};

// The five words after the magic.
struct EIfile_header {
  int version = 0;
  int word1 = 0;       // written as 1, ignored
  int word4 = 0;       // written as 4, ignored
  int encoding = 0;    // of the record section: IObinary (always written) or IOtext
  int word_ffff = 0;   // written as -1, ignored
};

// Writes magic, words, title and comments, and for version 5 the picture.
// 0 on success, -1 when a write failed.
int EIwrite_file_header(IOstream* s, int encoding, int version, const EIpreview* preview);
// 0 on success, -1 on a read failure (a picture longer than the file is
// one), -2 when the magic is not this format's. `preview` may be none.
int EIread_file_header(IOstream* s, EIfile_header* header, EIpreview* preview);
// The message that refuses a version: 0 when accepted (5 and 4; for a block
// file also 0 and 1), 172 for a newer version, 132 for other ones.
int DBfile_version_message(int version, bool block_file);

// ---------------------------------------------------------------------------
// Record stream.

// Writes the record count and every record reachable from `drawing`. 0 on
// success; otherwise the error number of the failed write, or -1, after its
// message (2000 + error number, or 3001).
int DBwrite_drawing(Drawing* drawing, IOstream* s, int encoding);
// The header-less stream of the clipboard and block files: writes the
// records that carry mflg 0x1 (and clears the mark); references to other
// records are written as 0. Result as DBwrite_drawing.
int DBwrite_marked_records(IOstream* s, int encoding);

// Reads a record stream and returns the root drawing, or none after its
// message (2050 corrupt, 87 out of memory). Records that the root does not
// reach are freed, and references to them become none.
Drawing* DBread_drawing(IOstream* s, int encoding);
// Reads a record stream and returns a list (List nodes) of every record, in
// file order; `*failed` is set on failure (after its message), and then the
// result is none and nothing read is kept.
List* DBread_object_list(IOstream* s, int encoding, int* failed);
// The same into a vector; 0 on success, -1 on failure.
int DBread_records(IOstream* s, int encoding, std::vector<Genobj*>* records);
// What made the last read of a record stream refuse it as corrupt (2050):
// the record, its field and what was wrong with it, as one line of text
// (for example "Record 7 (Font), field next_font: following it leads round
// in a loop"); "" when the last read was not refused as corrupt.
std::string DBread_fault();

// ---------------------------------------------------------------------------
// Whole files.

// Header (version 5 when the preview holds a picture, else 4) and records.
// 0 on success; 153 is shown when the header cannot be written. The result
// is an error number or -1 on failure.
int DBsave_drawing(Drawing* drawing, IOstream* s, const EIpreview* preview);
// Header, version check (98, 132, 172), records. After a version 4 file a
// preview selection outside 0..3 becomes 3; equation texts are converted to
// the user's separators. None on failure, after its message.
Drawing* DBopen_drawing(IOstream* s, EIpreview* preview);

// What the save of a drawing file does around DBsave_drawing: applies the
// preview selection to `preview` (may be none), converts equation texts to
// the file's separators and back, and writes the file through
// DBreplace_file (DB/file_replace.h), so that a save that fails leaves the
// old file as it was; with `make_backup` the old file is kept as the
// backup. 0 on success, else the error number (or -1) after its message.
int DBsave_drawing_file(Drawing* drawing, const char* path, EIpreview* preview, bool make_backup = false);
// Opens, reads and closes a drawing file. None on failure, after its message.
Drawing* DBopen_drawing_file(const char* path, EIpreview* preview);

// ---------------------------------------------------------------------------
// Helpers.

// The preview selection of a drawing applied before a save: 0 keeps the
// stored picture, 3 drops it. 1 (all elements) and 2 (selected elements)
// would draw a new one; until the graphics engine exists they drop it too.
void DBapply_preview_selection(const Drawing* drawing, EIpreview* preview);
// The size word a record is written with: the nominal file size plus the
// file bytes of its group (count x element width), or for a String its
// capacity and one per line feed of its text.
long DBfile_size_word(const Genobj* record);
// Converts the text of every equation reachable from `drawing` to the file's
// separators ('.' and ',') when `to_file` is set, else back to the user's.
// Nothing happens while the user's separators are the file's, or when they
// are longer than one character (the conversion is character for character).
void DBconvert_equation_texts(Drawing* drawing, int to_file);
// Message id of a system error number: 2000 + n for 1 and 3..36, else one of
// the entries that name the error.
int DBfile_error_message(int error_number);
// Shows that message.
void DBshow_file_error(int error_number);
// Tests only: the way a save finds the records it numbers. Usually by a
// slot per address, or by sorted addresses when the records are spread
// thinly; through the index tables when memory for its own numbering is
// short. A test may ask for each (slots: even when spread thinly).
enum { DBsave_path_usual = 0, DBsave_path_sorted = 1, DBsave_path_index_tables = 2, DBsave_path_slots = 3 };
void DBtest_save_path(int path);
