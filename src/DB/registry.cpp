// The type registry: debug names, format arrays and the compile-time field
// tables pairing each format letter with its member, its name, the record
// types a reference may point at and the part it plays in the walks.
#include "DB/registry.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "DB/records.h"
#include "EI/ei.h"

// Each check in pair_fields passes a message naming the rule that was broken. Because pair_fields
// is consteval, reaching any such call stops the build at that check rather than letting a
// mismatched table reach run time.
void DBfield_table_error(const char*);  // never defined: a call is a compile error

namespace {

// --- compile-time pairing ------------------------------------------------------

constexpr uint64_t bit(int t) { return DBtype_bit(t); }
// These are short forms of the header's type-bit helpers, used to build the sets of types a
// reference may point at. bit(t) gives one type's bit; range(lo, hi) gives the span of codes that
// DBtype_range yields.
constexpr uint64_t range(int lo, int hi) { return DBtype_range(lo, hi); }

// The types a reference member's C++ type stands for; none for a reference
// to any record, which must say what it may point at.
template <class T>
consteval uint64_t codes_of() {
  // A Genobj pointee gives 0 here, meaning no set is known. member() turns that 0 into DBany_type
  // with open set, so pair_fields rejects the field unless the table narrows it with to().
  // Dimension covers every dimension subtype plus DBdimension itself, and Undo_record covers the
  // whole undo range. An unknown pointee reaches the dependent static_assert, which fails only
  // when that branch is instantiated.
  if constexpr (std::is_same_v<T, Genobj>) return 0;
  else if constexpr (std::is_same_v<T, Char_pt>) return bit(DBchar_pt);
  else if constexpr (std::is_same_v<T, Ang_cline>) return bit(DBacline);
  else if constexpr (std::is_same_v<T, Ccircle>) return bit(DBccircle);
  else if constexpr (std::is_same_v<T, Oline>) return bit(DBoline);
  else if constexpr (std::is_same_v<T, Fillet>) return bit(DBfillet);
  else if constexpr (std::is_same_v<T, Dimension>) return range(DBhdim, DBparallel_dim) | bit(DBdimension);
  else if constexpr (std::is_same_v<T, Dim_text>) return bit(DBdim_text);
  else if constexpr (std::is_same_v<T, Param>) return bit(DBparam);
  else if constexpr (std::is_same_v<T, Function>) return bit(DBfunction);
  else if constexpr (std::is_same_v<T, Constraint>) return bit(DBconstraint);
  else if constexpr (std::is_same_v<T, Symbol>) return bit(DBsymbol);
  else if constexpr (std::is_same_v<T, Grelem_set>) return bit(DBgrelem_set);
  else if constexpr (std::is_same_v<T, Drawing>) return bit(DBdrawing);
  else if constexpr (std::is_same_v<T, List>) return bit(DBlist);
  else if constexpr (std::is_same_v<T, String>) return bit(DBstring);
  else if constexpr (std::is_same_v<T, Chang>) return bit(DBchang);
  else if constexpr (std::is_same_v<T, Undo_record>) return range(DBint_undo, DBlong_undo);
  else if constexpr (std::is_same_v<T, Font>) return bit(DBfont);
  else if constexpr (std::is_same_v<T, Region>) return bit(DBregion);
  else if constexpr (std::is_same_v<T, ML_symtab_genobj>) return bit(DBml_symtab_genobj);
  else if constexpr (std::is_same_v<T, Attribute>) return bit(DBattribute);
  else if constexpr (std::is_same_v<T, Range_tree>) return bit(DBrange_tree);
  else if constexpr (std::is_same_v<T, Node>) return bit(DBnode);
  else static_assert(DBalways_false<T>::value, "a reference member of a record type the registry does not know");
}

// A member as the field tables describe it, with what the table says of it
// beyond its kind and place.
struct Member {
  // The storage kind comes from the member's C++ type through DBkind_of; letter_accepts checks it
  // against the format letter.
  DBkind kind;
  // This is a byte offset. For where 0 it is from the record's start, for where 1 from the start
  // of the group element, and for where 2 it is always 0.
  uint32_t offset;
  uint8_t where;  // 0 fixed part, 1 group element, 2 inline characters
  const char* name;
  // The set of type bits a reference may point at. Non-reference members keep the default, and
  // pair_fields writes 0 for them in the output.
  uint64_t targets = DBany_type;
  // This is nonzero only after list_of. pair_fields accepts it only on a list-head reference whose
  // targets are exactly the List bit.
  uint64_t holds = 0;
  // How the walks treat this reference. pair_fields allows anything but none only on
  // saved-reference letters.
  DBwalk walk = DBwalk::none;
  bool open = false;  // a reference to any record that has not said what it may point at
  // Set only by required(). pair_fields accepts it only on a saved reference.
  bool needed = false;  // never none

  // Replaces the target set and clears open, so pair_fields accepts the field even when the new
  // set is still DBany_type. For example, List.data uses to(DBany_type) to say explicitly that it
  // may hold any record.
  constexpr Member to(uint64_t types) const {
    Member m = *this;
    m.targets = types;
    m.open = false;
    return m;
  }
  // Clears only the name, so the field still keeps its letter, kind and offset in the table and
  // its place in the order checks.
  constexpr Member spare() const {
    Member m = *this;
    m.name = nullptr;
    return m;
  }
  // Each modifier returns a changed copy, which lets FW_FIELDS entries chain calls such as
  // to(kTerm).part().
  constexpr Member walking(DBwalk w) const {
    Member m = *this;
    m.walk = w;
    return m;
  }
  // A reference that is never none.
  constexpr Member required() const {
    Member m = *this;
    m.needed = true;
    return m;
  }
  // The walk shorthands only set walk. They do not change targets, so an open reference still
  // needs to() as well.
  constexpr Member head() const { return walking(DBwalk::head); }
  constexpr Member link() const { return walking(DBwalk::link); }
  constexpr Member part() const { return walking(DBwalk::part); }
  constexpr Member owner() const { return walking(DBwalk::owner); }
  // A reference to the first node of a list whose cells hold `types`.
  constexpr Member list_of(uint64_t types) const {
    Member m = head();
    m.holds = types;
    return m;
  }
};

// Builds a Member from the member's C++ type. Only references get a computed target set; other
// kinds keep the struct defaults.
template <class T>
consteval Member member(uint32_t offset, uint8_t where, const char* name) {
  // The kind is computed at compile time, so the if constexpr below picks the branch with no
  // run-time cost.
  constexpr DBkind k = DBkind_of<T>();
  if constexpr (k == DBkind::ref) {
    // remove_pointer_t maps a member such as Param* to Param, which codes_of then turns into the
    // Param bit.
    constexpr uint64_t codes = codes_of<std::remove_pointer_t<T>>();
    // When codes is 0 (a Genobj pointer), targets becomes DBany_type and open is set. Any typed
    // pointer starts with its own set and open false.
    return Member{k, offset, where, name, codes ? codes : DBany_type, 0, DBwalk::none, codes == 0, false};
  } else {
    // A non-reference member keeps the default targets, holds, walk, open and needed values.
    return Member{k, offset, where, name};
  }
}

// The table of which storage kinds each format letter may describe. For example, 'I' accepts
// either 32-bit integer kind, 'F' accepts a function pointer or a reference, and any unknown
// letter rejects every kind.
consteval bool letter_accepts(char letter, DBkind k) {
  switch (letter) {
    // '[' is the group count, so it must be a signed 32-bit member. DBfor_each_ref_field reads it
    // as int32_t.
    case 'n': case 'i': case 'b': case '[': return k == DBkind::i32;
    case 'f': return k == DBkind::u32;
    case 'I': return k == DBkind::i32 || k == DBkind::u32;
    case 'e': case 'g': return k == DBkind::f64;
    case 'm': return k == DBkind::u16;
    case 'D': case 'P': case 'X': case 'p': case 'l': case 'L': case 'Z': return k == DBkind::ref;
    case 'F': return k == DBkind::fptr || k == DBkind::ref;
    case 'z': return k == DBkind::handle;
    case 'S': return k == DBkind::chars;
    default: return false;
  }
}

// Letters that describe a member (the others: 'A' and '8' alignment, groups).
consteval bool has_member(char c) { return c != 'A' && c != '8' && c != '(' && c != ')'; }

// Counts the letters that stand for a member. FW_FIELDS uses this count as the array size N, and
// pair_fields checks it again against the member list.
consteval size_t member_letters(std::string_view fmt) {
  size_t n = 0;
  for (char c : fmt) n += has_member(c);
  return n;
}

// Pairs the letters of `fmt` with the header members and then `m`, in order.
template <size_t N, size_t M>
consteval std::array<DBfield, N> pair_fields(std::string_view fmt, const Member (&m)[M]) {
  // The eight header members, in the order of the header prefix's member letters n i f i f l P I.
  // The 'A' in the prefix is skipped, so header[k] pairs with member letter k.
  const Member header[] = {
      member<int32_t>(offsetof(Genobj, type), 0, "type"),
      member<int32_t>(offsetof(Genobj, len), 0, "len"),
      member<uint32_t>(offsetof(Genobj, mflg), 0, "mflg"),
      member<int32_t>(offsetof(Genobj, sel), 0, "sel"),
      member<uint32_t>(offsetof(Genobj, chg), 0, "chg"),
      // The owner's chain decides what its members are.
      member<Genobj*>(offsetof(Genobj, next), 0, "next").to(DBany_type),
      member<Genobj*>(offsetof(Genobj, attributes), 0, "attributes").to(bit(DBattribute)).head(),
      member<int32_t>(offsetof(Genobj, serial), 0, "serial"),
  };
  // Every format must start with the shared header. Checking the first nine characters also covers
  // the alignment letter inside it.
  if (fmt.substr(0, 9) != "nififAlPI") DBfield_table_error("format does not begin with the header");
  // The member letters must equal both N (the output size) and the eight header members plus the
  // type's own list. For example, list's "nififAlPIAPP" has 10 member letters and 2 listed
  // members, so 10 = 2 + 8.
  if (member_letters(fmt) != N || N != M + 8) DBfield_table_error("member count differs from the format");
  // The array is value-initialised, so no slot is left indeterminate. Because of the count check
  // above, every slot is overwritten.
  std::array<DBfield, N> out{};
  size_t k = 0;
  // group tracks an open parenthesis and had_group records that one was seen. Together they allow
  // at most one group per format and no nesting.
  bool group = false, had_group = false;
  // Fixed members and group-element members are ordered separately, since their offsets are
  // measured from different bases.
  uint32_t last_fixed = 0, last_group = 0;
  bool first_group = true;
  for (char c : fmt) {
    if (c == '(') {
      if (group || had_group) DBfield_table_error("nested or second group");
      group = had_group = true;
      continue;
    }
    if (c == ')') {
      if (!group) DBfield_table_error("unbalanced group");
      group = false;
      continue;
    }
    if (!has_member(c)) continue;
    // The first eight member letters pair with the header and the rest with the caller's list, at
    // index k - 8.
    const Member& d = k < 8 ? header[k] : m[k - 8];
    if (!letter_accepts(c, d.kind)) DBfield_table_error("member kind does not fit its letter");
    // Inline characters are exempt from the group rule. The check just below is skipped for 'S',
    // and it must be where 2.
    if (c == 'S') {
      if (d.where != 2) DBfield_table_error("S must be inline characters");
    } else if ((d.where == 1) != group) {
      DBfield_table_error("group member outside its group, or the reverse");
    }
    if (d.where == 1) {
      // Offsets within the group element must strictly increase. The first element member sets the
      // baseline whatever its offset.
      if (!first_group && d.offset <= last_group) DBfield_table_error("group members out of order");
      last_group = d.offset;
      first_group = false;
    } else if (d.where == 0) {
      // Fixed offsets must strictly increase across header and body. The k > 0 test lets the first
      // header member, at offset 0, set the baseline.
      if (k > 0 && d.offset <= last_fixed) DBfield_table_error("members out of order");
      last_fixed = d.offset;
    }
    // A file may point a saved reference anywhere: the table must say where
    // it may. (l, the header link, belongs to the chain that holds it; Z is
    // never saved.)
    const bool saved_ref = c == 'D' || c == 'P' || c == 'X' || c == 'p' || c == 'L';
    // A saved reference that came from a Genobj pointer without to() cannot enter the table.
    if (saved_ref && d.open) DBfield_table_error("a reference to any record must say which types it may hold");
    if (d.walk != DBwalk::none && !saved_ref) DBfield_table_error("only a saved reference takes part in walks");
    if (d.holds && (d.targets != bit(DBlist) || d.walk != DBwalk::head))
      DBfield_table_error("only the head of a list says what the list holds");
    // An 'L' field is always a chain head, so its walk is forced to head here. A member that
    // already set a walk is rejected just below.
    const DBwalk walk = c == 'L' ? DBwalk::head : d.walk;
    if (c == 'L' && d.walk != DBwalk::none) DBfield_table_error("an L field is a chain's head already");
    if (d.needed && !saved_ref) DBfield_table_error("only a saved reference can be required");
    // Only references keep a target set in the output. Other kinds get 0 even though their Member
    // held the DBany_type default.
    const uint64_t targets = d.kind == DBkind::ref ? d.targets : 0;
    // The in_group flag is derived from where == 1, so inline characters and fixed members both
    // count as outside the group.
    out[k] = DBfield{c, d.kind, walk, d.needed, d.where == 1, d.offset, d.name, targets, d.holds};
    ++k;
  }
  // A '(' with no closing ')' by the end of the format is rejected here. A stray ')' was already
  // caught inside the loop.
  if (group) DBfield_table_error("unterminated group");
  return out;
}

// FWF describes a fixed member at its offset in T. FWG describes a group-element member at its
// offset within the element struct E. FWCHARS describes inline characters with no offset of their
// own.
#define FWF(T, m) member<decltype(T::m)>(static_cast<uint32_t>(offsetof(T, m)), 0, #m)
#define FWG(E, m) member<decltype(E::m)>(static_cast<uint32_t>(offsetof(E, m)), 1, #m)
#define FWCHARS(name) Member{DBkind::chars, 0, 2, name}
// Element k of an array member, named "m.k".
#define FWE(T, m, k)                                                                                 \
  member<std::remove_extent_t<decltype(T::m)>>(static_cast<uint32_t>(offsetof(T, m[k])), 0, \
                                               #m "." #k)

// --- what generic references may point at ------------------------------------------
// A reference whose C++ type is a particular record may point at that type
// only. These are the sets of the references that the code keeps as any
// record.

// A value the solver evaluates: a residual, a defining expression, a
// region's property.
constexpr uint64_t kTerm = bit(DBparam) | bit(DBexpression);
// An expression's argument: the spline functions take a spline, "warn" its text.
constexpr uint64_t kArgument = kTerm | bit(DBspline) | bit(DBstring);
// A symbol's value: a label's parameter, a built-in function, a user function's body.
constexpr uint64_t kSymbolValue = bit(DBparam) | bit(DBfunction) | bit(DBexpression);
// What a constraint relates: graphic elements, the directions of lines,
// regions and block instances.
constexpr uint64_t kRelated =
    range(DBchar_pt, DBequation) | bit(DBdimension) | bit(DBchang) | bit(DBregion) | bit(DBinst_block);
// What an equation stands for: its constraint, or a function definition's symbol.
constexpr uint64_t kEquationObject = bit(DBconstraint) | bit(DBsymbol);
// The boundary of a region.
constexpr uint64_t kRegionMember = bit(DBoline) | bit(DBoarc) | bit(DBspline) | bit(DBocircle) | bit(DBregion);
// What a dimension measures: points, a circle, a region.
constexpr uint64_t kDimensioned = bit(DBchar_pt) | bit(DBccircle) | bit(DBregion);
// The entries of the macro language's symbol table.
constexpr uint64_t kMacroSymbol = range(DBml_symtab_genobj, DBml_symtab_data);
// What a graph node stands for.
constexpr uint64_t kNodeData = bit(DBconstraint) | bit(DBparam);

// --- field tables ------------------------------------------------------------
// One per type with a format. pair_fields checks, at compile time, that the
// members match the letters in number, kind and order.

#define FW_FIELDS(name, fmt, ...)                   \
  constexpr const char name##_fields_fmt[] = fmt;   \
  constexpr Member name##_members[] = {__VA_ARGS__}; \
  constexpr auto name##_fields = pair_fields<member_letters(fmt)>(fmt, name##_members);

// The owner of a list says what it holds.
FW_FIELDS(list, "nififAlPIAPP", FWF(List, data).to(DBany_type), FWF(List, next).link())
FW_FIELDS(string, "nififAlPIiAS", FWF(String, length), FWCHARS("text"))
FW_FIELDS(node, "nififAlPIAPPPPPii", FWF(Node, data).to(kNodeData), FWF(Node, adjacent).list_of(bit(DBnode)),
          FWF(Node, partner), FWF(Node, link), FWF(Node, predecessors).list_of(bit(DBnode)),
          FWF(Node, layer), FWF(Node, spare).spare())

#define FW_LINE_INFO(T, m) FWF(T, m.weight), FWF(T, m.style), FWF(T, m.right_arrow), FWF(T, m.left_arrow)

// Graphic elements.
FW_FIELDS(char_pt, "nififAlPIiiAPPifb", FWF(Char_pt, layer), FWF(Char_pt, color), FWF(Char_pt, xparam),
          FWF(Char_pt, yparam), FWF(Char_pt, spare34).spare(), FWF(Char_pt, fixed_point),
          FWF(Char_pt, point_graphics))
#define FW_CLINE(name, T)                                                                          \
  FW_FIELDS(name, "nififAlPIiiifiibAPP", FWF(T, layer), FWF(T, color), FW_LINE_INFO(T, line_info), \
            FWF(T, hidden), FWF(T, chang), FWF(T, coord))
FW_CLINE(hcline, Hcline)
FW_CLINE(vcline, Vcline)
FW_CLINE(ang_cline, Ang_cline)
#undef FW_CLINE
FW_FIELDS(ccircle, "nififAlPIiiifiibAPP", FWF(Ccircle, layer), FWF(Ccircle, color),
          FW_LINE_INFO(Ccircle, line_info), FWF(Ccircle, hidden), FWF(Ccircle, radius), FWF(Ccircle, center))
FW_FIELDS(oline, "nififAlPIiiifiiAPPXX", FWF(Oline, layer), FWF(Oline, color), FW_LINE_INFO(Oline, line_info),
          FWF(Oline, pt1), FWF(Oline, pt2), FWF(Oline, fillet1), FWF(Oline, fillet2))
FW_FIELDS(fillet, "nififAlPIiiifiib8epp8eeeeee", FWF(Fillet, layer), FWF(Fillet, color),
          FW_LINE_INFO(Fillet, line_info), FWF(Fillet, chamfer), FWF(Fillet, size), FWF(Fillet, line1).required(),
          FWF(Fillet, line2).required(), FWF(Fillet, center_x), FWF(Fillet, center_y), FWF(Fillet, end1_x),
          FWF(Fillet, end1_y), FWF(Fillet, end2_x), FWF(Fillet, end2_y))
FW_FIELDS(oarc, "nififAlPIiiifiiAPPP", FWF(Oarc, layer), FWF(Oarc, color), FW_LINE_INFO(Oarc, line_info),
          FWF(Oarc, pt1), FWF(Oarc, pt2), FWF(Oarc, ccircle))
FW_FIELDS(spline, "nififAlPIiiifiiAP[ff(AP)", FWF(Spline, layer), FWF(Spline, color),
          FW_LINE_INFO(Spline, line_info), FWF(Spline, fit_points).list_of(bit(DBchar_pt)), FWF(Spline, npoints),
          FWF(Spline, spline_type), FWF(Spline, whats_vis), FWG(Spline_point, point))
FW_FIELDS(ocircle, "nififAlPIiiifiiAP", FWF(Ocircle, layer), FWF(Ocircle, color),
          FW_LINE_INFO(Ocircle, line_info), FWF(Ocircle, ccircle))
FW_FIELDS(dimension, "nififAlPIiiAPPPPPP8i8e", FWF(Dimension, layer), FWF(Dimension, color),
          FWF(Dimension, constraint), FWF(Dimension, value), FWF(Dimension, dim_text),
          FWF(Dimension, elements).list_of(kDimensioned), FWF(Dimension, label), FWF(Dimension, label_constraint),
          FWF(Dimension, dim_style.dim_vis), FWF(Dimension, dim_style.arrowhead_length))

#define FW_TEXT_PREFIX(T)                                                                                 \
  FWF(T, layer), FWF(T, color), FWF(T, text), FWF(T, x), FWF(T, y), FWF(T, box.top), FWF(T, box.left), \
      FWF(T, box.bottom), FWF(T, box.right), FWF(T, font)
FW_FIELDS(text_note, "nififAlPIiiAP8eeiiii8Pi", FW_TEXT_PREFIX(Text_note), FWF(Text_note, ndigits))
FW_FIELDS(dim_text, "nififAlPIiiAP8eeiiii8PApiiii", FW_TEXT_PREFIX(Dim_text), FWF(Dim_text, dimension),
          FWF(Dim_text, label_start), FWF(Dim_text, value_start), FWF(Dim_text, suffix_start),
          FWF(Dim_text, ndigits))
// The second reference is carried and saved with no behaviour.
FW_FIELDS(equation, "nififAlPIiiAP8eeiiii8PAPX", FW_TEXT_PREFIX(Equation), FWF(Equation, object).to(kEquationObject),
          FWF(Equation, weak_ref).to(DBany_type))
#undef FW_TEXT_PREFIX

// Parameters, expressions and constraints. A redirected expression is an
// error wherever it is evaluated: the file holds none.
FW_FIELDS(param, "nififAlPI8eeiiXZ", FWF(Param, value), FWF(Param, saved_value), FWF(Param, state),
          FWF(Param, kind), FWF(Param, defining_expression).to(kTerm).part(), FWF(Param, solver_link))
FW_FIELDS(param_set, "nififAlPIAL", FWF(Param_set, params))
FW_FIELDS(function, "nififAlPIAFFii", FWF(Function, evaluator), FWF(Function, derivative), FWF(Function, arity),
          FWF(Function, code))
FW_FIELDS(expression, "nififAlPI[AFAX(P)", FWF(Expression, arg_count), FWF(Expression, function),
          FWF(Expression, redirect).to(0), FWG(Expression_arg, arg).to(kArgument).part().required())
FW_FIELDS(constraint, "nififAlPIAPPPPiiXX", FWF(Constraint, residual).to(kTerm),
          FWF(Constraint, element1).to(kRelated), FWF(Constraint, element2).to(kRelated),
          FWF(Constraint, element3).to(kRelated), FWF(Constraint, constr_type), FWF(Constraint, constr_class),
          FWF(Constraint, ring_link), FWF(Constraint, substituted_param))
FW_FIELDS(symbol, "nififAlPIAPPii", FWF(Symbol, name), FWF(Symbol, value).to(kSymbolValue),
          FWF(Symbol, symbol_class), FWF(Symbol, spare).spare())
// No operation makes an environment: what it holds is not restricted.
FW_FIELDS(environment, "nififAlPIAP", FWF(Environment, data).to(DBany_type))

// The drawing and its lists.
FW_FIELDS(grelem_set, "nififAlPIALLLLLL", FWF(Grelem_set, celems).to(range(DBhcline, DBccircle)),
          FWF(Grelem_set, oelems).to(range(DBoline, DBocircle)), FWF(Grelem_set, dims).to(range(DBhdim, DBparallel_dim)),
          FWF(Grelem_set, cpts).to(bit(DBchar_pt)), FWF(Grelem_set, texts).to(range(DBtext_note, DBequation)),
          FWF(Grelem_set, sixth).to(DBany_type))

#define S(m) FWF(Drawing, settings.m)
FW_FIELDS(drawing,
          "nififAlPIAPLLLZLLZb8i8eeeiifiiifiifii8eeefbbbiiiiiiiiiiiiifififfiiiiibbb8eeii8ebbb8eeiibbbbiiiii8AL8II8i8eAPL8e"
          "eeeeeeLPiiADPDiAZZZbI8eee",
          FWF(Drawing, grelem_set), FWF(Drawing, blocks).to(bit(DBdrawing)),
          FWF(Drawing, instances).to(bit(DBinst_block)), FWF(Drawing, changs).to(bit(DBchang)),
          FWF(Drawing, cursor), FWF(Drawing, constraints).to(bit(DBconstraint)), FWF(Drawing, params).to(bit(DBparam)),
          FWF(Drawing, undo_chain), FWF(Drawing, undo_on), S(max_iters), S(pick_tol), S(tolerance),
          S(inequality_tolerance), S(active_layer), FW_LINE_INFO(Drawing, settings.object_line_info),
          FW_LINE_INFO(Drawing, settings.constr_line_info), S(modified), S(unit), S(angle), S(scale),
          S(scale_numerator), S(scale_denominator), S(pick_tol_flag), S(snap_to_invisible), S(dde_in), S(dde_out),
          S(dim_color), S(oline_color), S(cline_color), S(point_color), S(text_color), S(hatch_color),
          S(ghost_image_color), S(background_color), S(tracking_color), S(guideline_color), S(extra_color1),
          S(extra_color2), S(guideline_weight), S(guideline_style), S(ghost_image_line_weight),
          S(ghost_image_line_style), S(hatch_pattern), S(spline_type), S(spline_whats_vis), S(paste_text_mode),
          S(print_mode), S(ndigits), S(dim_text_color), S(equation_color), S(snap_enabled), S(grid_enabled),
          S(origin_enabled), S(units_per_snap_space_x), S(units_per_snap_space_y), S(spaces_per_grid_line_x),
          S(spaces_per_grid_line_y), S(grid_angle), S(default_ref), S(auto_create_clines), S(recalc),
          S(default_fillet_size), S(default_chamfer_size), S(attrib_report_settings), S(text_too_small),
          S(cursor_feedback_on), S(guidelines_on), S(hilight_cpts), S(hilight_celems), S(lock_on), S(frozen_flags),
          S(spare78).spare(), S(spare79).spare(), S(preview_selection), FWF(Drawing, variables).to(bit(DBsymbol)),
          FWF(Drawing, visibility.grelem_vis), FWF(Drawing, visibility.layer_vis),
          FWF(Drawing, visibility.default_dim_style.dim_vis),
          FWF(Drawing, visibility.default_dim_style.arrowhead_length), FWF(Drawing, fonts).head(),
          FWF(Drawing, regions).to(bit(DBregion)), FWF(Drawing, top), FWF(Drawing, left),
          FWF(Drawing, dwg_to_gs_scale), FWF(Drawing, Dwg_xmin), FWF(Drawing, Dwg_xmax), FWF(Drawing, Dwg_ymin),
          FWF(Drawing, Dwg_ymax), FWF(Drawing, functions).to(bit(DBsymbol)), FWF(Drawing, name),
          FWF(Drawing, iter_class), FWF(Drawing, iter_first), FWF(Drawing, parent).owner(),
          FWF(Drawing, cpt_tree).head(), FWF(Drawing, block_members).list_of(DBany_type),
          FWF(Drawing, spare102).spare(), FWF(Drawing, block_edit1), FWF(Drawing, block_edit2),
          FWF(Drawing, drawing_through), FWF(Drawing, block_editing), FWF(Drawing, serial_counter),
          FWF(Drawing, spare108).spare(), FWF(Drawing, spare109).spare(), FWF(Drawing, spare110).spare())
#undef S

FW_FIELDS(chang, "nififAlPIAPPf", FWF(Chang, a), FWF(Chang, b), FWF(Chang, flags))

// Undo records, chained newest first through their own link.
#define FW_UNDO(T) FWF(T, next).link(), FWF(T, address), FWF(T, valid)
FW_FIELDS(int_undo, "nififAlPIAPZbi", FW_UNDO(Int_undo), FWF(Int_undo, old))
FW_FIELDS(float_undo, "nififAlPIAPZb8e", FW_UNDO(Float_undo), FWF(Float_undo, old))
FW_FIELDS(ptr_undo, "nififAlPIAPZbAZif", FW_UNDO(Ptr_undo), FWF(Ptr_undo, old), FWF(Ptr_undo, kind),
          FWF(Ptr_undo, owning))
FW_FIELDS(flag_undo, "nififAlPIAPZbff", FW_UNDO(Flag_undo), FWF(Flag_undo, old), FWF(Flag_undo, mask))
FW_FIELDS(long_undo, "nififAlPIAPZbI", FW_UNDO(Long_undo), FWF(Long_undo, old))
#undef FW_UNDO

FW_FIELDS(font, "nififAlPIAPibbbbAzP", FWF(Font, name), FWF(Font, size), FWF(Font, bold), FWF(Font, italic),
          FWF(Font, underline), FWF(Font, symbol_font), FWF(Font, handle), FWF(Font, next_font).link())
FW_FIELDS(region, "nififAlPIiibb[iAXPPPXXXbbi(AP)", FWF(Region, layer), FWF(Region, color),
          FWF(Region, negative_area), FWF(Region, solid), FWF(Region, member_count), FWF(Region, member_cursor),
          FWF(Region, parent_region).owner(), FWF(Region, area).to(kTerm), FWF(Region, moment_x).to(kTerm),
          FWF(Region, moment_y).to(kTerm), FWF(Region, centroid), FWF(Region, null_axis_1),
          FWF(Region, null_axis_2), FWF(Region, spare62).spare(), FWF(Region, hatched), FWF(Region, hatch_pattern),
          FWG(Region_member, member).to(kRegionMember).part())
FW_FIELDS(inst_block, "nififAlPIiiADAPPPPPP8eeeeeeeePPbbbb8eeee", FWF(Inst_block, layer),
          FWF(Inst_block, color), FWF(Inst_block, block), FWF(Inst_block, a), FWF(Inst_block, b),
          FWF(Inst_block, c), FWF(Inst_block, d), FWF(Inst_block, tx), FWF(Inst_block, ty),
          FWE(Inst_block, saved_transform, 0), FWE(Inst_block, saved_transform, 1),
          FWE(Inst_block, saved_transform, 2), FWE(Inst_block, saved_transform, 3),
          FWE(Inst_block, saved_transform, 4), FWE(Inst_block, saved_transform, 5),
          FWE(Inst_block, saved_transform, 6), FWE(Inst_block, saved_transform, 7),
          FWF(Inst_block, scale_constraint), FWF(Inst_block, members).list_of(bit(DBchar_pt)),
          FWF(Inst_block, spare126).spare(), FWF(Inst_block, spare128).spare(), FWF(Inst_block, has_extents),
          FWF(Inst_block, box_valid), FWF(Inst_block, box.top), FWF(Inst_block, box.left),
          FWF(Inst_block, box.bottom), FWF(Inst_block, box.right))

// Macro language run-time records. A symbol's value and a stack entry may
// be any record the language hands out; a frame points into a code block
// and into the value stack.
#define FW_SYMBOL_NEXT(T) FWF(T, next).to(kMacroSymbol).link()
FW_FIELDS(ml_symtab_genobj, "nififAlPIPi8PiiPi", FWF(ML_symtab_genobj, name), FWF(ML_symtab_genobj, kind),
          FWF(ML_symtab_genobj, value).to(DBany_type), FWF(ML_symtab_genobj, spare1).spare(),
          FWF(ML_symtab_genobj, spare2).spare(), FW_SYMBOL_NEXT(ML_symtab_genobj), FWF(ML_symtab_genobj, flags))
FW_FIELDS(ml_symtab_func, "nififAlPIPi8FiiPi", FWF(ML_symtab_func, name), FWF(ML_symtab_func, kind),
          FWF(ML_symtab_func, handler), FWF(ML_symtab_func, spare1).spare(), FWF(ML_symtab_func, spare2).spare(),
          FW_SYMBOL_NEXT(ML_symtab_func), FWF(ML_symtab_func, flags))
FW_FIELDS(ml_symtab_data, "nififAlPIAPi8ePi", FWF(ML_symtab_data, name), FWF(ML_symtab_data, kind),
          FWF(ML_symtab_data, value), FW_SYMBOL_NEXT(ML_symtab_data), FWF(ML_symtab_data, flags))
#undef FW_SYMBOL_NEXT
FW_FIELDS(ml_code_spurt, "nififAlPIi[(AZ)", FWF(ML_code_spurt, capacity), FWF(ML_code_spurt, count),
          FWG(ML_code_word, word))
FW_FIELDS(ml_eval_stack, "nififAlPIi[(iAP8e)", FWF(ML_eval_stack, capacity), FWF(ML_eval_stack, depth),
          FWG(ML_eval_entry, kind), FWG(ML_eval_entry, handle).to(DBany_type), FWG(ML_eval_entry, value))
FW_FIELDS(ml_sub_stack, "nififAlPIi[(APPPi)", FWF(ML_sub_stack, capacity), FWF(ML_sub_stack, depth),
          FWG(ML_call_frame, symbol), FWG(ML_call_frame, return_address).to(bit(DBml_code_spurt)),
          FWG(ML_call_frame, first_arg).to(bit(DBml_eval_stack)), FWG(ML_call_frame, nargs))

FW_FIELDS(attribute, "nififAlPIAPAPP", FWF(Attribute, next_attribute).link(), FWF(Attribute, name),
          FWF(Attribute, value))
// The search tree's branches.
FW_FIELDS(range_tree, "nififAlPIAPbAPP", FWF(Range_tree, point), FWF(Range_tree, split_x),
          FWF(Range_tree, low).link(), FWF(Range_tree, high).link())

#undef FWE
#undef FW_LINE_INFO

// --- the registry ------------------------------------------------------------

template <class T, size_t N>
constexpr DBtype_info info(int code, const char* name, const char* fmt, const std::array<DBfield, N>& f,
                           bool variable = false, uint32_t group_stride = 0, uint32_t group_align = 8) {
  // This is the offset where group elements start: sizeof(T) rounded up to the element alignment.
  // For example, a 60-byte record with 8-byte elements gives (60 + 7) / 8 * 8 = 64, while String's
  // alignment of 1 leaves sizeof(String) unchanged.
  uint32_t var = static_cast<uint32_t>((sizeof(T) + group_align - 1) / group_align * group_align);
  return DBtype_info{code, name, fmt, static_cast<uint32_t>(sizeof(T)), var, group_stride, f.data(),
                     static_cast<uint16_t>(N), variable};
}

// An entry with only the header's size and no format or fields. It is used for type 0 and the
// free-record code, and it is the fallback for out-of-range codes.
constexpr DBtype_info none(int code, const char* name) {
  return DBtype_info{code, name, nullptr, sizeof(Genobj), sizeof(Genobj), 0, nullptr, 0, false};
}

// A type with a record struct but no format: never saved.
template <class T>
constexpr DBtype_info unsaved(int code, const char* name) {
  // Keeps the record's real size for memory purposes while giving no format or fields, so
  // DBnominal_file_size returns 0 for it.
  return DBtype_info{code, name, nullptr, sizeof(T), sizeof(T), 0, nullptr, 0, false};
}

// The array is indexed by type code, which registry_in_order checks. The eleven dimension subtypes
// and DBdimension share one field table. Variable types pass their element size and alignment;
// String passes 1 and 1, so its group is counted in single characters.
constexpr DBtype_info g_types[DBtype_count] = {
    none(0, "Type 0"),
    info<Char_pt>(1, "Char pt", char_pt_fields_fmt, char_pt_fields),
    info<Hcline>(2, "Hcline", hcline_fields_fmt, hcline_fields),
    info<Vcline>(3, "Vcline", vcline_fields_fmt, vcline_fields),
    info<Ang_cline>(4, "Acline", ang_cline_fields_fmt, ang_cline_fields),
    info<Ccircle>(5, "CCircle", ccircle_fields_fmt, ccircle_fields),
    info<Oline>(6, "Oline", oline_fields_fmt, oline_fields),
    info<Fillet>(7, "Fillet", fillet_fields_fmt, fillet_fields),
    info<Oarc>(8, "Oarc", oarc_fields_fmt, oarc_fields),
    info<Spline>(9, "Spline", spline_fields_fmt, spline_fields, true, sizeof(Spline_point),
                 alignof(Spline_point)),
    info<Ocircle>(10, "Ocircle", ocircle_fields_fmt, ocircle_fields),
    info<Dimension>(11, "Hdim", dimension_fields_fmt, dimension_fields),
    info<Dimension>(12, "Vdim", dimension_fields_fmt, dimension_fields),
    info<Dimension>(13, "Ptp dim", dimension_fields_fmt, dimension_fields),
    info<Dimension>(14, "Radius", dimension_fields_fmt, dimension_fields),
    info<Dimension>(15, "Diameter", dimension_fields_fmt, dimension_fields),
    info<Dimension>(16, "Angle", dimension_fields_fmt, dimension_fields),
    info<Dimension>(17, "Area dim", dimension_fields_fmt, dimension_fields),
    info<Dimension>(18, "Prmom dim", dimension_fields_fmt, dimension_fields),
    info<Dimension>(19, "Ixx dim", dimension_fields_fmt, dimension_fields),
    info<Dimension>(20, "Ixy dim", dimension_fields_fmt, dimension_fields),
    info<Dimension>(21, "Iyy dim", dimension_fields_fmt, dimension_fields),
    info<Dimension>(22, "Parallel dim", dimension_fields_fmt, dimension_fields),
    info<Text_note>(23, "Text note", text_note_fields_fmt, text_note_fields),
    info<Dim_text>(24, "Dim text", dim_text_fields_fmt, dim_text_fields),
    info<Equation>(25, "Equation", equation_fields_fmt, equation_fields),
    info<Param>(26, "Param", param_fields_fmt, param_fields),
    info<Param_set>(27, "Param set", param_set_fields_fmt, param_set_fields),
    info<Dimension>(28, "Dimension", dimension_fields_fmt, dimension_fields),
    info<Function>(29, "Function", function_fields_fmt, function_fields),
    info<Expression>(30, "Expression", expression_fields_fmt, expression_fields, true,
                     sizeof(Expression_arg), alignof(Expression_arg)),
    info<Constraint>(31, "Constraint", constraint_fields_fmt, constraint_fields),
    info<Symbol>(32, "Symbol", symbol_fields_fmt, symbol_fields),
    info<Environment>(33, "Environment", environment_fields_fmt, environment_fields),
    info<Grelem_set>(34, "Grelem set", grelem_set_fields_fmt, grelem_set_fields),
    info<Drawing>(35, "Drawing", drawing_fields_fmt, drawing_fields),
    info<List>(36, "List", list_fields_fmt, list_fields),
    info<String>(37, "String", string_fields_fmt, string_fields, true, 1, 1),
    info<Chang>(38, "Chang", chang_fields_fmt, chang_fields),
    unsaved<Logic_constr>(39, "Logic constr"),
    info<Int_undo>(40, "Int_undo", int_undo_fields_fmt, int_undo_fields),
    info<Float_undo>(41, "Float_undo", float_undo_fields_fmt, float_undo_fields),
    info<Ptr_undo>(42, "Ptr_undo", ptr_undo_fields_fmt, ptr_undo_fields),
    info<Flag_undo>(43, "Flag_undo", flag_undo_fields_fmt, flag_undo_fields),
    info<Long_undo>(44, "Long_undo", long_undo_fields_fmt, long_undo_fields),
    info<Font>(45, "Font", font_fields_fmt, font_fields),
    none(46, "Free genobj"),
    info<Region>(47, "Region", region_fields_fmt, region_fields, true, sizeof(Region_member),
                 alignof(Region_member)),
    info<Inst_block>(48, "ML Inst block", inst_block_fields_fmt, inst_block_fields),
    info<ML_symtab_genobj>(49, "ML Symtab entry genobj", ml_symtab_genobj_fields_fmt,
                           ml_symtab_genobj_fields),
    info<ML_symtab_func>(50, "ML Symtab entry func", ml_symtab_func_fields_fmt, ml_symtab_func_fields),
    info<ML_symtab_data>(51, "ML Symtab entry data", ml_symtab_data_fields_fmt, ml_symtab_data_fields),
    info<ML_code_spurt>(52, "ML Code spurt", ml_code_spurt_fields_fmt, ml_code_spurt_fields, true,
                        sizeof(ML_code_word), alignof(ML_code_word)),
    info<ML_eval_stack>(53, "ML Eval stack", ml_eval_stack_fields_fmt, ml_eval_stack_fields, true,
                        sizeof(ML_eval_entry), alignof(ML_eval_entry)),
    info<ML_sub_stack>(54, "ML Subroutine stack", ml_sub_stack_fields_fmt, ml_sub_stack_fields, true,
                       sizeof(ML_call_frame), alignof(ML_call_frame)),
    info<Attribute>(55, "Attribute", attribute_fields_fmt, attribute_fields),
    info<Range_tree>(56, "Range Tree", range_tree_fields_fmt, range_tree_fields),
    info<Node>(57, "Node", node_fields_fmt, node_fields),
};

// Lookups index g_types by code directly, so each entry's code must equal its position.
constexpr bool registry_in_order() {
  for (int t = 0; t < DBtype_count; ++t)
    if (g_types[t].code != t) return false;
  return true;
}
static_assert(registry_in_order(), "type registry out of order");

// The records' element accessors and the registry agree on where the group
// elements start.
static_assert(g_types[DBspline].var_offset == DBgroup_start<Spline, Spline_point>());
// These keep var_offset, computed by info() from sizeof and alignof, equal to where the records'
// own element accessors place element 0.
static_assert(g_types[DBexpression].var_offset == DBgroup_start<Expression, Expression_arg>());
static_assert(g_types[DBregion].var_offset == DBgroup_start<Region, Region_member>());
static_assert(g_types[DBml_code_spurt].var_offset == DBgroup_start<ML_code_spurt, ML_code_word>());
static_assert(g_types[DBml_eval_stack].var_offset == DBgroup_start<ML_eval_stack, ML_eval_entry>());
static_assert(g_types[DBml_sub_stack].var_offset == DBgroup_start<ML_sub_stack, ML_call_frame>());

// The runtime format table: (code, format) pairs, indexed by type code. It
// is the table the order check inspects.
struct Format_entry {
  // The code the entry claims. DBcheck_format_tables compares it with the entry's index.
  int code;
  const char* format;
};
// A mutable run-time copy of each entry's code and format, built once from g_types. Unlike the
// constexpr registry, it can be changed through DBtest_swap_format_entries.
std::array<Format_entry, DBtype_count> g_format_table = [] {
  std::array<Format_entry, DBtype_count> a{};
  for (int t = 0; t < DBtype_count; ++t) a[t] = {g_types[t].code, g_types[t].format};
  return a;
}();

// Selects which of two warning numbers a failing check raises: one before any check has run, the
// other afterwards. It is set after every check, passing or not.
bool g_format_checked = false;

// Any code below 0 or at or beyond DBtype_count maps to entry 0, so callers get an entry with no
// format, no fields and variable false instead of an index outside the array.
const DBtype_info& type_or_none(int code) { return g_types[(code >= 0 && code < DBtype_count) ? code : 0]; }

}  // namespace

// A thin wrapper over type_or_none, so an unknown code yields the type 0 entry.
const DBtype_info& DBtype(int code) { return type_or_none(code); }
const char* DBdebug_name(int code) { return type_or_none(code).debug_name; }

// Only types registered through info() with variable set report true; all others, including
// unknown codes, report false.
bool DBis_variable_length(int t) { return type_or_none(t).variable; }

// Checks the run-time format table against the registry, type by type. It keeps going after the
// first mismatch so a single warning covers all of them. It returns 1 when every entry agrees and
// 0 otherwise.
int DBcheck_format_tables() {
  bool ok = true;
  for (int t = 0; t < DBtype_count; ++t) {
    const Format_entry& e = g_format_table[t];
    // Catches swapped entries even when the formats match. Hcline and Vcline share a format, so
    // after swapping them only this code check fails.
    if (e.code != t) ok = false;
    const DBtype_info& ti = g_types[t];
    // The field table must carry exactly the member letters of the format.
    const char* fmt = e.code >= 0 && e.code < DBtype_count ? e.format : nullptr;
    // A format and a field table must be both present or both absent; otherwise the letter walk
    // below would have nothing to compare with.
    if ((fmt == nullptr) != (ti.fields == nullptr)) {
      ok = false;
      continue;
    }
    if (!fmt) continue;
    uint16_t k = 0;
    for (const char* c = fmt; *c; ++c) {
      // These are the same non-member characters that has_member skips at compile time, so k
      // counts member letters only.
      if (*c == 'A' || *c == '8' || *c == '(' || *c == ')') continue;
      // The k bound check stops a format that has more member letters than the table from reading
      // past fields.
      if (k >= ti.field_count || ti.fields[k].letter != *c) ok = false;
      ++k;
    }
    // Catches a table that has more fields than the format has member letters.
    if (k != ti.field_count) ok = false;
  }
  // A single warning is raised for all mismatches found in this pass.
  if (!ok) EIwarning(g_format_checked ? 156 : 103);
  g_format_checked = true;
  return ok ? 1 : 0;
}

void DBtest_swap_format_entries(int a, int b) { std::swap(g_format_table[a], g_format_table[b]); }
void DBtest_reset_format_check() { g_format_checked = false; }

// Sums a fixed byte size per letter: 2 for the short letters and the group count, 4 for
// references, 'F' and 'I', 1 for 'S', and 8 for doubles. Alignment letters and parentheses add
// nothing, and group letters count once. It returns 0 for types without a format.
long DBnominal_file_size(int code) {
  const DBtype_info& ti = type_or_none(code);
  if (!ti.format) return 0;
  long sum = 0;
  for (const char* c = ti.format; *c; ++c) {
    switch (*c) {
      case 'n': case 'i': case 'f': case 'b': case 'm': case 'z': case '[': sum += 2; break;
      case 'D': case 'F': case 'I': case 'L': case 'P': case 'X': case 'Z': case 'l': case 'p': sum += 4; break;
      case 'S': sum += 1; break;
      case 'e': case 'g': sum += 8; break;
      default: break;
    }
  }
  // Fixed records round up to 4 bytes and variable records do not. For example, list's
  // "nififAlPIAPP" gives 10 + 12 + 8 = 30, which rounds to 32. String's "nififAlPIiAS" gives 10 +
  // 12 + 2 + 1 = 25, which stays 25.
  return ti.variable ? sum : (sum + 3) / 4 * 4;
}

long DBnominal_memory_size(int code) {
  const DBtype_info& ti = type_or_none(code);
  // A variable type reports only its fixed part up to the first element, var_offset. A fixed type
  // reports its struct size rounded up to 8, so a 60-byte record gives 64.
  return ti.variable ? static_cast<long>(ti.var_offset) : (static_cast<long>(ti.fixed_size) + 7) / 8 * 8;
}

// Gives the byte length of a variable record holding count elements. It returns -1 for fixed
// types, for unknown codes (which map to entry 0, not variable) and for a negative count.
long DBvariable_length(int code, long count) {
  const DBtype_info& ti = type_or_none(code);
  if (!ti.variable || count < 0) return -1;
  // A variable type without a stride is treated as one byte per element.
  long per = ti.group_stride ? ti.group_stride : 1;
  // Formats with inline characters need one more byte for the terminator. For a String of 5
  // characters the result is var_offset + 5 + 1.
  long extra = ti.format && std::strchr(ti.format, 'S') ? 1 : 0;  // the terminator
  // The limit is tested by dividing the room left by the element size, so count * per is never
  // formed for a count that would exceed DBmax_record_length.
  if (count > (DBmax_record_length - static_cast<long>(ti.var_offset) - extra) / per) return -1;
  return static_cast<long>(ti.var_offset) + count * per + extra;
}

// Gives how many whole elements fit after var_offset, according to the record's stored len. For
// example, len = var_offset + 3 * stride + 2 yields 3, because the partial element is dropped.
long DBgroup_capacity(const Genobj* r) {
  const DBtype_info& ti = type_or_none(r->type);
  // It returns 0 for fixed types, for a type without a stride, and when len is shorter than the
  // fixed part; the last case would otherwise give a negative count.
  if (!ti.variable || !ti.group_stride || r->len < static_cast<long>(ti.var_offset)) return 0;
  return (r->len - static_cast<long>(ti.var_offset)) / ti.group_stride;
}

// Calls visit with the letter and the address of each reference slot in r: fixed members in table
// order, then each group element's references. Because it passes the slot's address, the visitor
// can read or overwrite the pointer in place.
void DBfor_each_ref_field(Genobj* r, UTfn_ref<void(char, Genobj**)> visit) {
  const DBtype_info& ti = type_or_none(r->type);
  // Types without a field table, including unknown codes mapped to entry 0, have nothing to visit.
  if (!ti.fields) return;
  char* base = reinterpret_cast<char*>(r);
  // Holds the element count from the most recent '[' field. If a group comes with no count before
  // it, the count stays 0 and no elements are visited.
  long count = 0;
  for (uint16_t k = 0; k < ti.field_count; ++k) {
    const DBfield& f = ti.fields[k];
    if (f.letter == '[') {
      int32_t c;
      // memcpy reads the count without assuming the member's alignment or going through a pointer
      // of another type.
      std::memcpy(&c, base + f.offset, sizeof c);
      // A negative stored count is treated as an empty group.
      count = c < 0 ? 0 : c;
      continue;
    }
    if (!f.in_group) {
      // A field is visited only if it is a reference and its letter is one DBis_ref_letter
      // accepts, so an 'F' that holds a function pointer is never handed over as a record slot.
      if (f.kind == DBkind::ref && DBis_ref_letter(f.letter)) visit(f.letter, reinterpret_cast<Genobj**>(base + f.offset));
      continue;
    }
    // A group: the run of in_group fields, repeated `count` times, never past
    // the room the record's length gives.
    uint16_t end = k;
    while (end < ti.field_count && ti.fields[end].in_group) ++end;
    // The stored count is capped by what len leaves room for. For example, a count of 10 in a
    // record sized for 4 elements visits only 4.
    long n = std::min(count, DBgroup_capacity(r));
    for (long e = 0; e < n; ++e) {
      // Element e starts var_offset + e * group_stride bytes into the record, and the group
      // fields' offsets are relative to that start.
      char* elem = base + ti.var_offset + e * ti.group_stride;
      for (uint16_t g = k; g < end; ++g)
        if (ti.fields[g].kind == DBkind::ref && DBis_ref_letter(ti.fields[g].letter))
          visit(ti.fields[g].letter, reinterpret_cast<Genobj**>(elem + ti.fields[g].offset));
    }
    // Resumes after the group: the loop's ++k brings k to end, the first field after the group's
    // fields.
    k = end - 1;
  }
}
