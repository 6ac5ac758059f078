// The configuration file fw.ini and the settings the program takes from it.
//
// The file lives under $XDG_CONFIG_HOME/formwright/ (default
// $HOME/.config/formwright/). It is read and written by a small INI reader
// of our own: "[section]" lines, "key=value" lines, ';' and '#' comments.
// Sections and keys compare without regard to case, as the profile calls
// they replace did. The reader takes outside bytes, so every length is
// bounded and nothing in a damaged file can do more than lose its own line.
//
// Sections:
//   EIini          the file's lines in memory: parse, look up, set, write
//   the file       EIconfig_path, EIconfig_load, EIconfig_write
//   read_setting   the typed read of one key, with the 320-character limit
//   EIsettings     every key of section Formwright with its default
#pragma once

#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------
// The INI text.

// Bounds of what the reader keeps.
constexpr size_t EIini_max_file = 1 << 20;   // bytes read from a file
constexpr size_t EIini_max_line = 4096;      // longer lines are dropped
constexpr size_t EIini_max_name = 255;       // section and key names
constexpr size_t EIsetting_max_text = 320;   // a value as read_setting sees it

class EIini {
 public:
  // Replaces the contents with those of `text`. Never fails: lines that are
  // too long, or neither a section, a key nor a comment, are kept as they
  // are (so a rewrite preserves them) but carry no value.
  void parse(std::string_view text);
  // The file's text again, with the changes made by set().
  std::string text() const;

  // The value of `key` in `section` (the first occurrence), or none.
  const std::string* get(std::string_view section, std::string_view key) const;
  // Sets a value: replaces the first occurrence, or adds the key at the end
  // of its section, or adds the section at the end. False (and nothing
  // changes) for a section or key that is empty, too long or holds a
  // character that would change the file's structure, or a value holding a
  // line break.
  bool set(std::string_view section, std::string_view key, std::string_view value);

 private:
  struct Line {
    enum Kind { other, heading, entry } kind = other;
    std::string raw;      // as read, for lines kept unchanged
    std::string section;  // the section this line belongs to (entries) or opens
    std::string key;
    std::string value;
  };
  std::vector<Line> lines_;
};

// ---------------------------------------------------------------------------
// The file.

// Full path of fw.ini, or "" when neither XDG_CONFIG_HOME (absolute) nor
// HOME is set.
std::string EIconfig_path();
// Reads fw.ini into the configuration kept in memory (an absent or
// unreadable file gives an empty one). Called at start-up, and by tests
// after pointing XDG_CONFIG_HOME elsewhere.
void EIconfig_load();
// The configuration in memory.
EIini& EIconfig();
// Sets a key of the configuration in memory and writes the whole file
// (through a temporary file and a rename, creating the directory). 1 on
// success, 0 when the key or value is refused or the file cannot be
// written.
int EIconfig_write(const char* section, const char* key, const char* value);

// The program's section.
constexpr const char* EIsection = "Formwright";

// ---------------------------------------------------------------------------
// Typed reads.

// Reads `key` of `section` as text (at most 320 characters; `default_text`
// when absent) and converts it by `type`: 'i', 'n' and 'I' integers, 'e' a
// double, 'S' a string copied whole. A text that does not read as its type
// gives the default's value. Returns 1 when the key was present, 0 when the
// default was used; a type letter that does not fit the destination is an
// assertion and leaves the destination unchanged.
int read_setting(const char* section, const char* key, char type, const char* default_text, int* destination);
int read_setting(const char* section, const char* key, char type, const char* default_text, double* destination);
int read_setting(const char* section, const char* key, char type, const char* default_text,
                 std::string* destination);
// The direct integer read: the key's leading integer, `default_value` when
// the key is absent or does not start with one.
int EIread_int(const char* section, const char* key, int default_value);

// ---------------------------------------------------------------------------
// The program's settings: every key of section Formwright, with its default.

struct EIsettings {
  int enable_debug = 0;                 // EnableDebug
  int use_ctl3d = 1;                    // UseCtl3d (read and kept; nothing uses it here)
  std::string window_size = "*";        // WindowSize
  int icon_size = 0;                    // IconSize
  int hatch_style = 1;                  // HatchStyle
  int print_hatch_style = 1;            // PrintHatchStyle
  std::string smart_snap = "PIOCN";     // SmartSnap, validated
  int preview_wait = 250;               // PreviewWait, ms
  int icon_popup_wait = 250;            // IconPopupWait, ms
  int icon_popup_move_threshold = 4;    // IconPopupMoveThreshold, pixels
  int upclick_vs_drag_threshold = 20;   // UpclickVsDragThreshold
  int fwx_doc_line = 0;                 // FWXDocLine as written in the file
  int iges_out_custom_line_style = 0;   // IGESOutCustomLineStyle
  int iges_out_nurbs = -1;              // IGESOutNurbs
  int spline_display_resolution = 10;   // SplineDisplayResolution, at least 1
  int spline_print_resolution = 10;     // SplinePrintResolution, at least 1
  double dimension_increment = 1.0;     // DimensionIncrement
  int break_constraints = 1;            // BreakConstraints
  int pre_select = 0;                   // PreSelect
  int edit_border = 0;                  // EditBorder
  std::vector<std::string> recent_files;  // RecentFile1..4, empty ones skipped
  int auto_save_interval = 0;           // AutoSaveInterval, s: 0 off, else at least 60
  int keep_import_fwx = 0;              // KeepImportFWX
  int decremental_graphics = 0;         // DecrementalGraphics
  double dxf_out_width_factor = 0.40;   // DXFOutWidthFactor
  double dde_timeout = 3.5;             // DDEtimeout, s
  int plot_line_width = 0;              // PlotLineWidth, LU
  int log_messages = 1;                 // LogMessages
  bool all_aux_errors_present = false;  // AllAuxErrors is in the file
  std::string all_aux_errors;           // AllAuxErrors
  std::string alternate_importer;       // AlternateImporter
  std::string alternate_extension;      // AlternateExtension
  std::string alternate_command = "CONVFW";  // AlternateCommand
  std::string alternate_args = "-x --";      // AlternateArgs
  std::string alternate_options;        // AlternateOptions
  std::string decimal_separator = ".";  // sDecimal
  std::string list_separator = ",";     // sList

  // The macro language's source echo: on when FWXDocLine is not 0.
  bool source_echo() const { return fwx_doc_line != 0; }
};

// Reads every key from the configuration in memory into `settings`.
void EIread_settings(EIsettings* settings);
// The settings the program runs with (read at start-up by EIapply_settings).
EIsettings& EIsettings_in_use();
// Start-up of every program: loads fw.ini, reads the settings and sets the
// separators from them. (The programs hand the source echo to the macro
// language themselves.)
void EIapply_settings();
// The desktop program's start-up writes make_backup "0" when it is absent.
void EIwrite_start_defaults();

// SmartSnap's rule: exactly 5 characters, none of T, R or S; else "PIOCN".
std::string EIvalid_smart_snap(std::string_view value);
// AutoSaveInterval's rule: 0 (or less) off, below 60 raised to 60.
int EIauto_save_seconds(int value);

// WindowSize: four integers a, b, c, d separated by commas or blanks place
// the main window at (a, b) with width W - a - b and height H - c - d on a
// desktop of W x H. False for "*" or any other text (the system's
// placement); the size never comes out below `min_w` x `min_h`.
struct EIwindow_place {
  int x = 0, y = 0, width = 0, height = 0;
};
bool EIwindow_placement(std::string_view value, int desktop_w, int desktop_h, int min_w, int min_h,
                        EIwindow_place* place);
