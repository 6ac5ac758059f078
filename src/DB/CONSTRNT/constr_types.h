// The constraint types, numbered by their position in the type table: the
// macro writer and the macro language use the same numbers.
#pragma once

#include <cstdint>

#include "DB/records.h"

enum : int32_t {
  DBnot_a_constr = 0,
  DBhor_dim_constr = 1,
  DBver_dim_constr = 2,
  DBptp_dim_constr = 3,
  DBrad_dim_constr = 4,
  DBdiam_dim_constr = 5,
  DBang_dim_constr = 6,
  DBarea_dim_constr = 7,
  DBprmom_dim_constr = 8,
  DBixx_dim_constr = 9,
  DBixy_dim_constr = 10,
  DBiyy_dim_constr = 11,
  DBpar_dim_constr = 12,
  DBgeneric_pt_on_constr = 13,
  DBpt_on_angcline_constr = 14,
  DBpt_on_hcline_constr = 15,
  DBpt_on_vcline_constr = 16,
  DBpt_on_ccircle_constr = 17,
  DBgeneric_tan_constr = 18,
  DBtan_ccircle_ccircle_constr = 19,
  DBtan_ccircle_angcline_constr = 20,
  DBtan_ccircle_hcline_constr = 21,
  DBtan_ccircle_vcline_constr = 22,
  DBpt_on_spline_x_constr = 23,
  DBpt_on_spline_y_constr = 24,
  DBtan_to_spline_constr = 25,
  DBinvis_tan_to_spline_constr = 26,
  DBhermite_spline_constr = 27,
  DBequation_constr = 28,
  DBgreater_than_constr = 29,
  DBless_than_constr = 30,
  DBif_constr = 31,
  DBcent_x_constr = 32,
  DBcent_y_constr = 33,
  DBnull_axes_constr = 34,
  DBdim_label_constr = 35,
  DBpre_solve_constr = 36,
  DBpost_solve_constr = 37,
  DBequal_cpt_xparams = 38,
  DBequal_cpt_yparams = 39,
  DBchang_norm_constr = 40,
  DBpt_on_block_x = 41,
  DBpt_on_block_y = 42,
  DBinstance_scale_constr = 43,
  DBperp_changs_constr = 44,
  DBpt_on_oline_constr = 45,
  DBpt_on_oarc_constr = 46,
  DBequality_constr = 47,
  DBconstr_type_count = 48
};

// Constraint classes.
enum : int32_t {
  DBconstr_class_reference = 0,  // a reference dimension's constraint
  DBconstr_class_dimension = 1,
  DBconstr_class_other = 2,
  DBconstr_class_structural = 3,
  DBconstr_class_label = 4,
};

inline bool DBis_inequality_type(int t) { return t == DBgreater_than_constr || t == DBless_than_constr; }

// The residual the solver drives to zero: none when the constraint is
// substituted, is an inequality that holds, or is an if-constraint whose
// chosen branch holds; the chosen branch of an if-constraint; otherwise its
// residual. Tolerances are the active drawing's.
Genobj* DBconstraint_residual(Constraint* c);
// An inequality constraint that holds within the tolerance.
bool DBis_inequality_satisfied(Constraint* c);

// Substitution: tries the rules on one constraint, and on every constraint
// of the drawing that is not substituted yet (in list order).
void DBfind_substitution(Constraint* c, Drawing* d);
void DBsubstitute_all(Drawing* d);
