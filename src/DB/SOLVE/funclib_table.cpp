// The built-in function table in registration order: name, template code
// and arity of every function; the implementations come from the parts of
// the library by name. Names that start with "0" cannot be typed in an
// equation: only the program's templates use them, through their codes.
// "warn" and "beep" take their names from the string table, so that they
// can be translated.
#include <cstring>

#include "DB/SOLVE/funclib_impl.h"

namespace {

struct Row {
  const char* key;  // the name, and the key of the implementation
  int name_id;      // string id of the shown name, 0 for the key itself
  int code;
  int arity;
};

constexpr Row table[] = {
    {"^", 0, '^', 2},
    {"/", 0, '/', 2},
    {"*", 0, '*', 2},
    {"-", 0, '-', 2},
    {"+", 0, '+', 2},
    {">", 0, '>', 2},
    {"<", 0, '<', 2},
    {"ge", 0, '.', 2},
    {"le", 0, ',', 2},
    {"sin", 0, 'S', 1},
    {"cos", 0, 'C', 1},
    {"tan", 0, 'T', 1},
    {"exp", 0, 'E', 1},
    {"sqrt", 0, 'Q', 1},
    {"log", 0, 'L', 1},
    {"ln", 0, 0, 1},
    {"acos", 0, 0, 1},
    {"asin", 0, 0, 1},
    {"atan", 0, 0, 1},
    {"sinh", 0, 0, 1},
    {"cosh", 0, 0, 1},
    {"tanh", 0, 0, 1},
    {"acosh", 0, 0, 1},
    {"asinh", 0, 0, 1},
    {"atanh", 0, 0, 1},
    {"e", 0, 0, 0},
    {"pi", 0, 0, 0},
    {"eq", 0, '=', 2},
    {"negate", 0, 'N', 1},
    {"slope_right", 0, 0, 4},
    {"slope", 0, 0, 4},
    {"eqabs", 0, 0, 2},
    {"0M", 0, 'M', 3},
    {"0P", 0, 'P', 5},
    {"ptonacl", 0, 'A', 5},
    {"0B", 0, 'B', 6},
    {"0H", 0, 'H', 4},
    {"0G", 0, 'G', 7},
    {"0D", 0, 'D', 2},
    {"0X", 0, 'X', 6},
    {"0Y", 0, 'Y', 6},
    {"0Z", 0, 'Z', 6},
    {"0%", 0, '%', 6},
    {"0I", 0, 'I', 4},
    {"0J", 0, 'J', 4},
    {"0unit_circle", 0, 'U', 2},
    {"0perp", 0, 'R', 4},
    {"thru_ang", 0, 0, 5},
    {"thru_circ", 0, 0, 5},
    {"plus_tan", 0, 0, 5},
    {"minus_tan", 0, 0, 5},
    {"cpt_tan", 0, 'F', 6},
    {"0W", 0, 'W', 0},
    {"if", 0, 0, 3},
    {"and", 0, '&', 2},
    {"or", 0, 64, 2},
    {"not", 0, '!', 1},
    {"abs", 0, 0, 1},
    {"floor", 0, 0, 1},
    {"int", 0, 0, 1},
    {"ceil", 0, 0, 1},
    {"sign", 0, 0, 1},
    {"step", 0, 0, 1},
    {"mod", 0, 0, 2},
    {"beep", 4060, 0, 1},
    {"warn", 4059, 0, 2},
    {"trap_area", 0, 0, 4},
    {"trap_1mom_x", 0, 0, 4},
    {"trap_1mom_y", 0, 0, 4},
    {"trap_2mom_xx", 0, 0, 4},
    {"trap_2mom_xy", 0, 0, 4},
    {"trap_2mom_yy", 0, 0, 4},
    {"seg_area", 0, 0, 7},
    {"seg_1mom_x", 0, 0, 7},
    {"seg_1mom_y", 0, 0, 7},
    {"seg_2mom_xx", 0, 0, 7},
    {"seg_2mom_xy", 0, 0, 7},
    {"seg_2mom_yy", 0, 0, 7},
    {"circle_area", 0, 0, 3},
    {"circle_1mom_x", 0, 0, 3},
    {"circle_1mom_y", 0, 0, 3},
    {"circle_2mom_xx", 0, 0, 4},
    {"circle_2mom_xy", 0, 0, 4},
    {"circle_2mom_yy", 0, 0, 4},
    {"spline_area", 0, 0, 3},
    {"spline_1mom_x", 0, 0, 3},
    {"spline_1mom_y", 0, 0, 3},
    {"spline_2mom_xx", 0, 0, 3},
    {"spline_2mom_xy", 0, 0, 3},
    {"spline_2mom_yy", 0, 0, 3},
    {"spline_y_fn", 0, 0, 2},
    {"spline_x_fn", 0, 0, 2},
    {"spline_x_tan", 0, 0, 2},
    {"spline_y_tan", 0, 0, 2},
    {"0inst_norm", 0, ';', 3},
    {"0pt_on_block", 0, 'O', 5},
    {"0pt_on_oline", 0, '_', 6},
    {"0pt_on_oarc", 0, '$', 9},
};

constexpr int row_count = static_cast<int>(sizeof table / sizeof table[0]);

}  // namespace

const DBfunction_entry* DBfunction_entries(int* count) {
  static DBfunction_entry entries[row_count];
  static bool built = false;
  if (!built) {
    built = true;
    fwlib::Impl impls[3 * fwlib::max_impls];
    int n = fwlib::arith_impls(impls);
    n += fwlib::geom_impls(impls + n);
    n += fwlib::mass_impls(impls + n);
    for (int i = 0; i < row_count; ++i) {
      const Row& r = table[i];
      const fwlib::Impl* impl = nullptr;
      for (int k = 0; k < n && !impl; ++k)
        if (std::strcmp(impls[k].key, r.key) == 0) impl = &impls[k];
      FW_ASSERT(impl != nullptr);
      entries[i] = DBfunction_entry{r.name_id ? nullptr : r.key, r.name_id, r.code, r.arity,
                                    impl ? impl->evaluator : nullptr, impl ? impl->derivative : nullptr};
    }
  }
  if (count) *count = row_count;
  return entries;
}
