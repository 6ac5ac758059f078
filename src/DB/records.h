// The record structs of every type, each derived from Genobj with its payload
// members in the order of its format array (DB/registry.cpp pairs them).
//
// In-memory kinds of the format letters: n i b [ -> int32_t; f -> uint32_t;
// I -> int32_t or uint32_t; e g -> double; m -> uint16_t; D P X p l L Z ->
// pointer to a record; F -> pointer to a function or a record; z -> pointer to
// something that is no record; S -> characters inline in the variable part.
// A group "( ... )" is an element struct repeated after the fixed part; the
// elements start at sizeof the record rounded up to the element's alignment
// (DBgroup_start), and the record's accessor returns them.
//
// Records that begin alike share a base struct: Grelem (layer and colour of
// every graphic element), Line_grelem (with the line attributes, types 2..10),
// Celem and Cline (construction elements), Text_elem (the text prefix of types
// 23..25) and Undo_record (types 40..44).
#pragma once

#include <cstddef>
#include <cstdint>

#include "DB/genobj.h"

struct Char_pt;
struct Hcline;
struct Vcline;
struct Ang_cline;
struct Ccircle;
struct Oline;
struct Fillet;
struct Oarc;
struct Spline;
struct Ocircle;
struct Dimension;
struct Text_note;
struct Dim_text;
struct Equation;
struct Param;
struct Param_set;
struct Function;
struct Expression;
struct Constraint;
struct Symbol;
struct Environment;
struct Grelem_set;
struct Drawing;
struct List;
struct String;
struct Chang;
struct Logic_constr;
struct Int_undo;
struct Float_undo;
struct Ptr_undo;
struct Flag_undo;
struct Long_undo;
struct Font;
struct Region;
struct Inst_block;
struct ML_symtab_genobj;
struct ML_symtab_func;
struct ML_symtab_data;
struct ML_code_spurt;
struct ML_eval_stack;
struct ML_sub_stack;
struct Attribute;
struct Range_tree;
struct Node;

// Where the group elements of a variable-length record T start.
template <class T, class Elem>
constexpr uint32_t DBgroup_start() {
  return static_cast<uint32_t>((sizeof(T) + alignof(Elem) - 1) / alignof(Elem) * alignof(Elem));
}

// Line attributes of construction and object elements, and of the drawing's
// defaults for new ones.
struct Line_info {
  int32_t weight;       // i
  uint32_t style;       // f
  int32_t right_arrow;  // i: arrowhead at the end
  int32_t left_arrow;   // i: arrowhead at the start
};

// Display attributes of a dimension, and of the drawing's defaults for new ones.
struct Dim_style {
  int32_t dim_vis;                   // i: visibility bits of dimension parts
  double arrowhead_length;           // e: drawing units
};

// ---------------------------------------------------------------------------
// Common parts of graphic elements.

// Every graphic element (types 1..25, 28, 47, 48) begins with these.
struct Grelem : Genobj {
  int32_t layer;  // i: layer 1..32
  int32_t color;  // i: colour code
};

// Construction and object elements (types 2..10) go on with their line
// attributes.
struct Line_grelem : Grelem {
  Line_info line_info;  // i f i i
};

// Construction elements (types 2..5).
struct Celem : Line_grelem {
  int32_t hidden;  // b: the user hid this element
};

// Construction lines (types 2..4): a·x + b·y + coord = 0 with (a, b) from
// the chang.
struct Cline : Celem {
  Chang* chang;  // P: the direction, shared with every parallel line
  Param* coord;  // P: y of an Hcline, x of a Vcline, offset c of an Acline
};

// ---------------------------------------------------------------------------
// Graphic elements.

// 1 "Char pt": characteristic point, the only carrier of positions.
struct Char_pt : Grelem {
  Param* xparam;            // P: x parameter
  Param* yparam;            // P: y parameter
  int32_t spare34;          // i: carried and saved, no behaviour
  uint32_t fixed_point;     // f: 1 for a fixed point
  int32_t point_graphics;   // b: the point's marker is drawn
};

// 2 "Hcline": horizontal construction line, y = coord.
struct Hcline : Cline {};

// 3 "Vcline": vertical construction line, x = coord.
struct Vcline : Cline {};

// 4 "Acline": angled construction line.
struct Ang_cline : Cline {};

// 5 "CCircle": construction circle.
struct Ccircle : Celem {
  Param* radius;     // P: radius (its absolute value counts)
  Char_pt* center;   // P: centre point
};

// 6 "Oline": object line between two points.
struct Oline : Line_grelem {
  Char_pt* pt1;      // P: first end point
  Char_pt* pt2;      // P: second end point
  Fillet* fillet1;   // X: fillet or chamfer at pt1, or none
  Fillet* fillet2;   // X: fillet or chamfer at pt2, or none
};

// 7 "Fillet": fillet or chamfer joining two object lines; its geometry is
// derived from the lines and stored.
struct Fillet : Line_grelem {
  int32_t chamfer;   // b: 0 fillet (an arc), 1 chamfer (a straight cut)
  double size;       // e: fillet radius or chamfer size
  Oline* line1;      // p: first line
  Oline* line2;      // p: second line
  double center_x;   // e: centre of the fillet arc (0, 0 for a chamfer)
  double center_y;   // e
  double end1_x;     // e: first end
  double end1_y;     // e
  double end2_x;     // e: second end
  double end2_y;     // e
};

// 8 "Oarc": object arc on a construction circle, counter-clockwise from pt2
// to pt1.
struct Oarc : Line_grelem {
  Char_pt* pt1;       // P: first end point, on the circle
  Char_pt* pt2;       // P: second end point
  Ccircle* ccircle;   // P: the circle the arc lies on
};

// 9 "Spline": B-spline or fit spline over control points; variable length,
// with room for exactly npoints control-point slots.
struct Spline_point {
  Char_pt* point;  // P: a control point
};
struct Spline : Line_grelem {
  List* fit_points;       // P: the fit points in order (fit spline), none for a B-spline; owns the nodes
  int32_t npoints;        // [: number of control-point slots
  uint32_t spline_type;   // f: 1 periodic, 2 quadratic, 4 fit spline
  uint32_t whats_vis;     // f: 1 curve, 2 envelope, 4 points
  // (P): the control points follow; a periodic spline repeats its first in the last slot
  Char_pt** points() {
    return reinterpret_cast<Char_pt**>(reinterpret_cast<char*>(this) + DBgroup_start<Spline, Spline_point>());
  }
};

// 10 "Ocircle": object circle tracing a construction circle.
struct Ocircle : Line_grelem {
  Ccircle* ccircle;  // P
};

// 11..22 (the dimension types) and 28 "Dimension": a dimension with its
// constraint and value.
struct Dimension : Grelem {
  Constraint* constraint;        // P: its constraint, of class 1 while constraining, 0 while a reference dimension
  Param* value;                  // P: the value (kind DBdim_value)
  Dim_text* dim_text;            // P: the text element
  List* elements;                // P: the dimensioned elements; the dimension owns the nodes
  Symbol* label;                 // P: the label naming the value, or none
  Constraint* label_constraint;  // P: value - label parameter, or none
  Dim_style dim_style;           // i e
};

// Cached box of a text in logical units; all four -1 when unknown.
struct Text_box {
  int32_t top;     // i
  int32_t left;    // i
  int32_t bottom;  // i
  int32_t right;   // i
};

// The prefix of the text elements (types 23..25).
struct Text_elem : Grelem {
  String* text;   // P: the text
  double x;       // e: top-left corner of the text box, drawing coordinates
  double y;       // e
  Text_box box;   // i i i i
  Font* font;     // P
};

// 23 "Text note": free text, which may show variable values.
struct Text_note : Text_elem {
  int32_t ndigits;  // i: decimal places of the values shown
};

// 24 "Dim text": the text "[label] value [suffix]" of a dimension.
struct Dim_text : Text_elem {
  Dimension* dimension;  // p: its dimension
  int32_t label_start;   // i: position of the label in the text, -1 when absent
  int32_t value_start;   // i: position of the value, -1 when absent
  int32_t suffix_start;  // i: position of the suffix, -1 when absent
  int32_t ndigits;       // i: decimal places, 0..12
};

// 25 "Equation": an equation typed on the drawing.
struct Equation : Text_elem {
  Genobj* object;    // P: the Constraint built from the text, the Symbol of a function definition, or none
  Genobj* weak_ref;  // X: carried and saved, no behaviour
};

// ---------------------------------------------------------------------------
// Parameters, expressions and constraints.

// Transient solver bookkeeping of a parameter (never saved). The value-current
// flag of a dependent parameter counts only while `value_generation` equals the
// current generation (DB/SOLVE/params.h), so one increment invalidates every
// cached value at once.
struct Param_solver {
  uint64_t value_generation;  // generation in which the cached value was computed
  uint64_t walk_stamp;        // the solver's walk that reached it last
  int32_t index;              // place among the free variables of the system being solved
  int32_t spare;
};

// 26 "Param": one real number of the design.
struct Param : Genobj {
  double value;                  // e: current value
  double saved_value;            // e: value before the current solve or drag
  int32_t state;                 // i: DBparam_constant, _variable, _permanent_constant
  int32_t kind;                  // i: DBxcoordinate .. formal parameter
  Genobj* defining_expression;   // X: Param or Expression defining a dependent parameter, or none
  Node* solver_link;             // Z: node of the solver's decomposition graph (transient)
  // Not saved, outside the field table: the solver's transient bookkeeping.
  Param_solver solver;
};

// 27 "Param set": a set of parameters.
struct Param_set : Genobj {
  Param* params;  // L: chain of the parameters
};

// 29 "Function": an entry of the function table.
struct Function : Genobj {
  double (*evaluator)(Expression*);           // F: value of an expression node
  double (*derivative)(Expression*, Param*);  // F: partial derivative, or none
  int32_t arity;                              // i: number of arguments, 0..9
  int32_t code;                               // i: template character, 0 when none
};

// 30 "Expression": a function applied to arguments; variable length, with
// room for exactly arg_count arguments.
struct Expression_arg {
  Genobj* arg;  // P: a Param, an Expression, a Spline, or a String
};
struct Expression : Genobj {
  int32_t arg_count;   // [: equals the function's arity
  Function* function;  // F
  Genobj* redirect;    // X: always none
  // (P): the arguments follow
  Genobj** args() {
    return reinterpret_cast<Genobj**>(reinterpret_cast<char*>(this) + DBgroup_start<Expression, Expression_arg>());
  }
};

// 31 "Constraint": one equation between parameters, a residual driven to 0.
struct Constraint : Genobj {
  Genobj* residual;           // P: Expression or Param, or none
  Genobj* element1;           // P: first related element, or none
  Genobj* element2;           // P: second related element, or none
  Genobj* element3;           // P: third related element, or none
  int32_t constr_type;        // i: DBnot_a_constr .. DBequality_constr
  int32_t constr_class;       // i: 1 dimension, 2 other, 3 structural, 4 dimension label
  Constraint* ring_link;      // X: next constraint of a substitution ring, or none
  Param* substituted_param;   // X: the parameter this constraint defines, or none
};

// 32 "Symbol": a named value.
struct Symbol : Genobj {
  String* name;          // P
  Genobj* value;         // P: a Param, a Function or an Expression
  int32_t symbol_class;  // i: 0 built-in function, 1 parameter, 4 user-defined function
  int32_t spare;         // i: carried and saved
};

// 33 "Environment": environment record.
struct Environment : Genobj {
  Genobj* data;  // P: the record it holds
};

// ---------------------------------------------------------------------------
// The drawing and its lists.

// 34 "Grelem set": the drawing's chains of graphic elements, newest first.
struct Grelem_set : Genobj {
  Genobj* celems;  // L: construction elements, types 2..5
  Genobj* oelems;  // L: object elements, types 6..10
  Genobj* dims;    // L: dimensions, types 11..22
  Genobj* cpts;    // L: characteristic points
  Genobj* texts;   // L: text elements, types 23..25
  Genobj* sixth;   // L: a chain no operation fills yet
};

// 35 "Drawing": the root of a design, also a block definition.
//
// The settings block (fields 10 to 80 of the record) and the visibility
// block (82 to 85) are structs of their own, so that a block definition
// copies them from its parent in one assignment.
struct Drawing_settings {
  int32_t max_iters;                 // i: solver iteration limit
  double pick_tol;                   // e: pick and snap tolerance, drawing units
  double tolerance;                  // e: solution tolerance
  double inequality_tolerance;       // e
  int32_t active_layer;              // i: layer of new elements, 1..32
  Line_info object_line_info;        // i f i i: given to new object elements
  Line_info constr_line_info;        // i f i i: given to new construction elements
  uint32_t modified;                 // f: changed since the last save or read
  int32_t unit;                      // i: 1701..1705
  int32_t angle;                     // i: 1706 degrees, 1707 radians
  double scale;                      // e: numerator / denominator
  double scale_numerator;            // e: 1..1000
  double scale_denominator;          // e: 1..1000
  uint32_t pick_tol_flag;            // f: 1902 small, 1903 medium, 1904 large
  int32_t snap_to_invisible;         // b
  int32_t dde_in;                    // b
  int32_t dde_out;                   // b
  int32_t dim_color;                 // i
  int32_t oline_color;               // i
  int32_t cline_color;               // i
  int32_t point_color;               // i
  int32_t text_color;                // i
  int32_t hatch_color;               // i
  int32_t ghost_image_color;         // i
  int32_t background_color;          // i
  int32_t tracking_color;            // i
  int32_t guideline_color;           // i
  int32_t extra_color1;              // i
  int32_t extra_color2;              // i
  int32_t guideline_weight;          // i
  uint32_t guideline_style;          // f
  int32_t ghost_image_line_weight;   // i
  uint32_t ghost_image_line_style;   // f
  int32_t hatch_pattern;             // i
  uint32_t spline_type;              // f
  uint32_t spline_whats_vis;         // f
  int32_t paste_text_mode;           // i: 0 text note, 1 equations, 2 values
  int32_t print_mode;                // i
  int32_t ndigits;                   // i
  int32_t dim_text_color;            // i
  int32_t equation_color;            // i
  int32_t snap_enabled;              // b
  int32_t grid_enabled;              // b
  int32_t origin_enabled;            // b
  double units_per_snap_space_x;     // e
  double units_per_snap_space_y;     // e
  int32_t spaces_per_grid_line_x;    // i
  int32_t spaces_per_grid_line_y;    // i
  double grid_angle;                 // e
  int32_t default_ref;               // b: new dimensions are reference dimensions
  int32_t auto_create_clines;        // b
  int32_t recalc;                    // b: solve automatically after changes
  double default_fillet_size;        // e
  double default_chamfer_size;       // e
  int32_t attrib_report_settings;    // i: a + 2b + 8c
  int32_t text_too_small;            // i: pixels
  int32_t cursor_feedback_on;        // b
  int32_t guidelines_on;             // b
  int32_t hilight_cpts;              // b
  int32_t hilight_celems;            // b
  int32_t lock_on;                   // i
  int32_t frozen_flags;              // i: bit 1: some record is frozen
  int32_t spare78;                   // i: carried and saved
  int32_t spare79;                   // i: carried and saved
  int32_t preview_selection;         // i: 0 keep, 1 all, 2 selected, 3 none
};

struct Drawing_visibility {
  uint32_t grelem_vis;               // I: element classes
  uint32_t layer_vis;                // I: bit n-1 for layer n
  Dim_style default_dim_style;       // i e
};

struct Drawing : Genobj {
  Grelem_set* grelem_set;            // P
  Genobj* blocks;                    // L: block definitions (Drawing)
  Genobj* instances;                 // L: block instances
  Genobj* changs;                    // L: construction-angle records
  Genobj* cursor;                    // Z: class iterators' cursor (transient)
  Genobj* constraints;               // L
  Genobj* params;                    // L
  Genobj* undo_chain;                // Z: newest undo record (transient)
  int32_t undo_on;                   // b
  Drawing_settings settings;         // fields 10..80
  Genobj* variables;                 // L: symbols of kind other than 4
  Drawing_visibility visibility;     // fields 82..85
  Font* fonts;                       // P: first Font record
  Genobj* regions;                   // L
  double top;                        // e
  double left;                       // e
  double dwg_to_gs_scale;            // e
  double Dwg_xmin;                   // e: sheet extents in paper inches
  double Dwg_xmax;                   // e
  double Dwg_ymin;                   // e
  double Dwg_ymax;                   // e
  Genobj* functions;                 // L: symbols of kind 4
  String* name;                      // P: name of a block definition
  int32_t iter_class;                // i
  int32_t iter_first;                // i
  Drawing* parent;                   // D: owner of a block definition
  Range_tree* cpt_tree;              // P: search tree of characteristic points
  List* block_members;               // D: records of a block definition
  int32_t spare102;                  // i: carried and saved
  Genobj* block_edit1;               // Z: block editing state
  Genobj* block_edit2;               // Z: block editing state
  Drawing* drawing_through;          // Z: drawing that draws this block
  int32_t block_editing;             // b: block editing state
  int32_t serial_counter;            // I: last serial number given
  double spare108;                   // e: carried and saved
  double spare109;                   // e
  double spare110;                   // e
};

// 36 "List": a node of a list-node list.
struct List : Genobj {
  Genobj* data;  // P: the referenced record
  List* next;    // P: the next node (hides the header link, which lists do not use)
};

// 37 "String": characters inline after the fixed part, NUL-terminated.
struct String : Genobj {
  int32_t length;  // i: capacity in characters
  // S: the characters follow (DBstring_text)
};

// ---------------------------------------------------------------------------
// Construction angles and relations.

// 38 "Chang": a direction shared by parallel construction lines, the normal
// (a, b) of their equation.
struct Chang : Genobj {
  Param* a;        // P: first normal component
  Param* b;        // P: second normal component
  uint32_t flags;  // f: 2048 the drawing's current chang, 4096 not current
};

// 39 "Logic constr": a relation between elements shown by the related-
// constraints display. Never saved: no format.
struct Logic_constr : Genobj {
  int32_t kind;            // 1 point on element .. 9 coincident points
  Genobj* element1;        // the element the relation belongs to, or none
  Genobj* element2;        // the other party, or none
  Constraint* constraint;  // the spline tangency constraint (kind 8), or none
};

// ---------------------------------------------------------------------------
// Undo records: chained newest first in the drawing's undo chain.

struct Undo_record : Genobj {
  Undo_record* next;  // P: next older undo record (hides the header link, which undo records do not use)
  Genobj* address;    // Z: the changed field, inside some record; none for record events
  int32_t valid;      // b: always 1
};

// 40 "Int_undo": a 32-bit integer field was written.
struct Int_undo : Undo_record {
  int32_t old;  // i: the other value
};

// 41 "Float_undo": a double field was written.
struct Float_undo : Undo_record {
  double old;  // e: the other value
};

// 42 "Ptr_undo": a reference field was written, or a record event.
struct Ptr_undo : Undo_record {
  Genobj* old;      // Z: the other reference, or the record of an event
  int32_t kind;     // i: 1 field written or created record, 2 added, 3 removed
  uint32_t owning;  // f: 1 owns `old` now, 2 will own it after the next undo or redo
};

// 43 "Flag_undo": bits of a flag word were written under a mask.
struct Flag_undo : Undo_record {
  uint32_t old;   // f: the other bits under the mask
  uint32_t mask;  // f
};

// 44 "Long_undo": a 32-bit value was written.
struct Long_undo : Undo_record {
  int32_t old;  // I: the other value
};

// ---------------------------------------------------------------------------
// Fonts, regions and block instances.

// 45 "Font": a font of the drawing's font chain.
struct Font : Genobj {
  String* name;          // P: face name
  int32_t size;          // i: point size
  int32_t bold;          // b
  int32_t italic;        // b
  int32_t underline;     // b
  int32_t symbol_font;   // b: the face is the symbol font
  void* handle;          // z: the platform font (transient)
  Font* next_font;       // P: next font of the drawing
};

// 47 "Region": an area bounded by object geometry; variable length, with
// room for exactly member_count members.
struct Region_member {
  Genobj* member;  // P: an Oline, Oarc, Spline, Ocircle or Region
};
struct Region : Grelem {
  int32_t negative_area;     // b: the raw area was below zero when built
  int32_t solid;             // b: 1 solid, 0 hole
  int32_t member_count;      // [: number of member slots
  int32_t member_cursor;     // i: position of the member iterator
  Region* parent_region;     // X: the compound region holding this one, or none
  Genobj* area;              // P: raw area expression (Expression or Param), or none
  Genobj* moment_x;          // P: raw first moment for the centroid's x, or none
  Genobj* moment_y;          // P: raw first moment for the centroid's y, or none
  Char_pt* centroid;         // X: the centroid point, or none
  Ang_cline* null_axis_1;    // X: first null axis, or none
  Ang_cline* null_axis_2;    // X: second null axis, or none
  int32_t spare62;           // b: carried and saved, always 0
  int32_t hatched;           // b: drawn hatched
  int32_t hatch_pattern;     // i: hatch pattern number, 4 none
  // (P): the members follow, in order
  Genobj** members() {
    return reinterpret_cast<Genobj**>(reinterpret_cast<char*>(this) + DBgroup_start<Region, Region_member>());
  }
};

// Cached box of a block instance, drawing coordinates.
struct Instance_box {
  double top;     // e: largest y
  double left;    // e: smallest x
  double bottom;  // e
  double right;   // e
};

// 48 "ML Inst block": a placement of a block definition, mapping a block
// point (px, py) to (a·px + b·py + tx, c·px + d·py + ty).
struct Inst_block : Grelem {
  Drawing* block;                // D: the block definition
  Param* a;                      // P: transform parameters (kind DBcoefficient)
  Param* b;                      // P
  Param* c;                      // P
  Param* d;                      // P
  Param* tx;                     // P
  Param* ty;                     // P
  double saved_transform[8];     // e x 8: the enclosing transform while this one is in force (transient)
  Constraint* scale_constraint;  // P: the scale constraint, or none
  List* members;                 // P: points made for the block's exported points; the instance owns the nodes
  int32_t spare126;              // b: 0 at creation
  int32_t spare128;              // b: 0 at creation
  int32_t has_extents;           // b: the block had elements when the box was computed
  int32_t box_valid;             // b: the box is current
  Instance_box box;              // e e e e
};

// ---------------------------------------------------------------------------
// Macro language run-time records.

// 49 "ML Symtab entry genobj": a macro symbol holding a record (a handle, a
// code block, a String or an array), or a keyword.
struct ML_symtab_genobj : Genobj {
  String* name;    // P: none for unnamed constants
  int32_t kind;    // i: token kind
  Genobj* value;   // P
  int32_t spare1;  // i: rest of the value slot, unused
  int32_t spare2;  // i: rest of the value slot, unused
  Genobj* next;    // P: next symbol of the bucket or of the temporaries (hides the header link)
  int32_t flags;   // i: 2 x scoping level + 1 when made outside a definition
};

// 50 "ML Symtab entry func": a macro symbol holding a built-in routine.
struct ML_symtab_func : Genobj {
  String* name;          // P
  int32_t kind;          // i: token kind
  void (*handler)();     // F: the routine; pops its arguments, pushes its result
  int32_t spare1;        // i: rest of the value slot, unused
  int32_t spare2;        // i: rest of the value slot, unused
  Genobj* next;          // P: next symbol of the bucket (hides the header link)
  int32_t flags;         // i: 2 x scoping level + 1 when made outside a definition
};

// 51 "ML Symtab entry data": a macro symbol holding a number.
struct ML_symtab_data : Genobj {
  String* name;   // P: none for unnamed constants
  int32_t kind;   // i: token kind
  double value;   // e
  Genobj* next;   // P: next symbol of the bucket or of the temporaries (hides the header link)
  int32_t flags;  // i: 2 x scoping level + 1 when made outside a definition
};

// 52 "ML Code spurt": a code block (also a handle array); variable length.
struct ML_code_word {
  Genobj* word;  // Z: an instruction's routine address, or an operand
};
struct ML_code_spurt : Genobj {
  int32_t capacity;  // i: room in words
  int32_t count;     // [: words used
  // (Z): the words follow
  Genobj** words() {
    return reinterpret_cast<Genobj**>(reinterpret_cast<char*>(this) + DBgroup_start<ML_code_spurt, ML_code_word>());
  }
};

// 53 "ML Eval stack": the macro value stack; variable length.
struct ML_eval_entry {
  int32_t kind;    // i: 0 number, 1 handle
  Genobj* handle;  // P
  double value;    // e
};
struct ML_eval_stack : Genobj {
  int32_t capacity;  // i: room in entries
  int32_t depth;     // [: entries used
  // (i P e): the entries follow
  ML_eval_entry* entries() {
    return reinterpret_cast<ML_eval_entry*>(reinterpret_cast<char*>(this) +
                                            DBgroup_start<ML_eval_stack, ML_eval_entry>());
  }
};

// 54 "ML Subroutine stack": the macro call stack; variable length.
struct ML_call_frame {
  ML_symtab_genobj* symbol;  // P: the called function or procedure
  Genobj* return_address;    // P: the instruction word to go on at, inside a code block
  Genobj* first_arg;         // P: the first argument's entry, inside the value stack
  int32_t nargs;             // i: argument count
};
struct ML_sub_stack : Genobj {
  int32_t capacity;  // i: room in frames
  int32_t depth;     // [: frames used
  // (P P P i): the frames follow
  ML_call_frame* frames() {
    return reinterpret_cast<ML_call_frame*>(reinterpret_cast<char*>(this) +
                                            DBgroup_start<ML_sub_stack, ML_call_frame>());
  }
};

// ---------------------------------------------------------------------------
// Attributes and search-tree and graph nodes.

// 55 "Attribute": a named text value attached to a record.
struct Attribute : Genobj {
  Attribute* next_attribute;  // P: next attribute of the same record, or none
  String* name;               // P
  String* value;              // P
};

// 56 "Range Tree": node of the two-dimensional search tree over the
// characteristic points of a drawing.
struct Range_tree : Genobj {
  Char_pt* point;    // P
  int32_t split_x;   // b: 1 compares x, 0 compares y
  Range_tree* low;   // P: keys smaller than this node's
  Range_tree* high;  // P: keys greater or equal
};

// 57 "Node": graph node of the matching routines.
struct Node : Genobj {
  Genobj* data;          // P: the record the node stands for
  List* adjacent;        // P: nodes joined to this one
  Node* partner;         // P: matched node
  Node* link;            // P: queue and stack link
  List* predecessors;    // P: nodes from which a search reached this one
  int32_t layer;         // i: search layer
  int32_t spare;         // i: unused by the matching routines
};
