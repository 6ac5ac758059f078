// The native drawing file: the header and record bytes at their offsets, a
// drawing of every record type through a save and a read (same bytes again,
// equal field by field), the size words and the String's length word, the
// preview picture and its selection, versions, separators, write failures,
// and corrupt files, which must be refused with message 2050 and leave no
// record behind.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DB/DRAWING/drawing.h"
#include "DB/SOLVE/params.h"
#include "DB/SOLVE/solver.h"
#include "DB/SOLVE/symbols.h"
#include "DB/TEXTELEM/font.h"
#include "DB/attribute.h"
#include "DB/compare.h"
#include "DB/context.h"
#include "DB/dbcheck.h"
#include "DB/dwgdump.h"
#include "DB/dwgfile.h"
#include "DB/registry.h"
#include "DB/string_record.h"
#include "DB/sweep.h"
#include "EI/memory.h"
#include "EI/separators.h"
#include "UT/iostream.h"
#include "DB/lists.h"
#include "db_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;

// --- built-in functions of the tests -------------------------------------------------

double test_eval(Expression*) { return 1.0; }
double test_deriv(Expression*, Param*) { return 0.0; }
double test_other_eval(Expression*) { return 2.0; }

// Two built-in functions under names of the tests' own, pushed on the front
// of the global table and taken off again.
struct Test_functions {
  Function* plus = nullptr;
  Function* other = nullptr;
  Genobj* saved_head = nullptr;

  void add() {
    saved_head = *DBfunction_table();
    plus = DBnew<Function>(DBfunction);
    plus->evaluator = test_eval;
    plus->derivative = test_deriv;
    plus->arity = 2;
    other = DBnew<Function>(DBfunction);
    other->evaluator = test_other_eval;
    other->arity = 1;
    DBadd_builtin_function("fwtest_plus", plus);
    DBadd_builtin_function("fwtest_other", other);
  }
  void remove() {
    Genobj** table = DBfunction_table();
    while (*table && *table != saved_head) {
      auto* s = static_cast<Symbol*>(*table);
      *table = s->next;
      DBfree_genobj(s->value);
      DBfree_genobj(s->name);
      DBfree_genobj(s);
    }
  }
};

struct File : DBtest {
  Test_functions functions;
  void SetUp() override {
    DBtest::SetUp();
    functions.add();
  }
  void TearDown() override {
    EIset_decimal_separator(".");
    functions.remove();
    UTflush_node_pool();
    DBtest::TearDown();
  }
};

// --- streams in memory ------------------------------------------------------------------

Bytes block_bytes(IOstream* s) {
  long n = s->pos_a;
  IOclose(s);
  auto* block = static_cast<unsigned char*>(IOmemory_block(s));
  Bytes out(block, block + n);
  EIfree(block);
  return out;
}

Bytes save(Drawing* d, const EIpreview* preview = nullptr) {
  IOstream s;
  IOopen_memory(&s, nullptr, IOwrite);
  EXPECT_EQ(DBsave_drawing(d, &s, preview), 0);
  return block_bytes(&s);
}

Drawing* open(const Bytes& bytes, EIpreview* preview = nullptr) {
  IOstream s;
  IOopen_bytes(&s, bytes.data(), static_cast<long>(bytes.size()));
  Drawing* d = DBopen_drawing(&s, preview);
  IOclose(&s);
  return d;
}

int get16(const Bytes& b, size_t at) { return static_cast<int16_t>(b[at] | b[at + 1] << 8); }
uint32_t get32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
double get_double(const Bytes& b, size_t at) {
  double v;
  std::memcpy(&v, &b[at], 8);
  return v;
}
void put16(Bytes& b, size_t at, int v) {
  b[at] = static_cast<unsigned char>(v);
  b[at + 1] = static_cast<unsigned char>(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// --- drawings -----------------------------------------------------------------------

Char_pt* add_point(Drawing* d, double x, double y) {
  auto* p = DBnew<Char_pt>(DBchar_pt);
  p->xparam = DBnew_param(DBxcoordinate, DBparam_variable, x, d);
  p->yparam = DBnew_param(DBycoordinate, DBparam_variable, y, d);
  DBadd(d, p);
  return p;
}

// A new drawing with one point: records in the order Drawing, Grelem set,
// Font, String "Arial", Char pt, Param x, Param y.
Drawing* one_point_drawing() {
  Drawing* d = DBnew_drawing();
  DBset_active_drawing(d);
  auto* p = DBnew<Char_pt>(DBchar_pt);
  p->layer = 3;
  p->color = 4;
  p->fixed_point = 1;
  p->xparam = DBnew_param(DBxcoordinate, DBparam_variable, 1.5, d);
  p->yparam = DBnew_param(DBycoordinate, DBparam_constant, -2.25, d);
  DBadd(d, p);
  return d;
}

// Where the records of one_point_drawing's file start (each at its 4-byte
// number; the fields follow it), and the file's length.
constexpr size_t kCount = 271, kDrawing = 275, kGrelemSet = 697, kFont = 747, kString = 793, kPoint = 829,
                 kParamX = 873, kParamY = 927, kEnd = 981;

void chain_in(Genobj** head, Genobj* r) {
  r->next = *head;
  *head = r;
}

List* list_of(std::initializer_list<Genobj*> items) {
  List* l = nullptr;
  for (auto it = std::rbegin(items); it != std::rend(items); ++it) l = UTcons(*it, l);
  return l;
}

template <class T>
T* variable(int type, long count) {
  return static_cast<T*>(DBnew_genobj(type, DBvariable_length(type, count)));
}

// A drawing that holds a record of every type a file can hold, each
// reachable and its references of the types their fields expect.
Drawing* every_type_drawing(Test_functions& fn) {
  Drawing* d = DBnew_drawing();
  DBset_active_drawing(d);
  auto param = [&](double v) { return DBnew_param(DBcoefficient, DBparam_variable, v, d); };
  Genobj** sixth = &d->grelem_set->sixth;  // a chain that may hold anything

  Char_pt* p1 = add_point(d, 1, 2);
  Char_pt* p2 = add_point(d, 3, 4);
  p1->mflg |= DBmark_scratch | DBmark_200;  // transient: never in the file
  p2->mflg |= DBmark_hidden;                // persistent

  auto* chang = DBnew<Chang>(DBchang);
  chang->a = param(0.6);
  chang->b = param(0.8);
  chang->flags = 2048;
  DBadd(d, chang);
  for (int t : {DBhcline, DBvcline, DBacline}) {
    auto* l = static_cast<Cline*>(DBnew_genobj(t, sizeof(Hcline)));
    l->chang = chang;
    l->coord = param(t);
    l->line_info = Line_info{2, 3, 1, 0};
    DBadd(d, l);
  }
  auto* cc = DBnew<Ccircle>(DBccircle);
  cc->center = p1;
  cc->radius = param(5);
  cc->hidden = 1;
  DBadd(d, cc);
  auto* l1 = DBnew<Oline>(DBoline);
  l1->pt1 = p1;
  l1->pt2 = p2;
  auto* l2 = DBnew<Oline>(DBoline);
  l2->pt1 = p2;
  l2->pt2 = p1;
  auto* fil = DBnew<Fillet>(DBfillet);
  fil->line1 = l1;
  fil->line2 = l2;
  fil->size = 0.125;
  fil->end2_y = -7.5;
  l1->fillet2 = fil;
  l2->fillet1 = fil;
  for (Genobj* e : {static_cast<Genobj*>(l1), static_cast<Genobj*>(l2), static_cast<Genobj*>(fil)}) DBadd(d, e);
  auto* arc = DBnew<Oarc>(DBoarc);
  arc->pt1 = p1;
  arc->pt2 = p2;
  arc->ccircle = cc;
  DBadd(d, arc);
  auto* spline = variable<Spline>(DBspline, 2);
  spline->npoints = 2;
  spline->spline_type = 4;
  spline->points()[0] = p1;
  spline->points()[1] = p2;
  spline->fit_points = list_of({p1, p2});
  DBadd(d, spline);
  auto* oc = DBnew<Ocircle>(DBocircle);
  oc->ccircle = cc;
  DBadd(d, oc);

  // Constraints, expressions and functions.
  auto* expr = variable<Expression>(DBexpression, 2);
  expr->arg_count = 2;
  expr->function = fn.plus;
  expr->args()[0] = p1->xparam;
  expr->args()[1] = param(9);
  auto* con = DBnew<Constraint>(DBconstraint);
  con->residual = expr;
  con->element1 = p1;
  con->constr_type = 3;
  con->constr_class = 2;
  chain_in(&d->constraints, con);
  auto* con2 = DBnew<Constraint>(DBconstraint);
  con2->ring_link = con;
  con2->substituted_param = p2->xparam;
  chain_in(&d->constraints, con2);

  auto* own_fn = DBnew<Function>(DBfunction);
  own_fn->evaluator = test_eval;
  own_fn->derivative = test_deriv;
  own_fn->arity = 2;
  own_fn->code = '+';
  auto* fsym = DBnew<Symbol>(DBsymbol);
  fsym->name = DBnew_string("myfn");
  fsym->value = own_fn;
  fsym->symbol_class = DBsym_user_function;
  DBadd(d, fsym);
  auto* vsym = DBnew<Symbol>(DBsymbol);
  vsym->name = DBnew_string("width");
  vsym->value = param(12);
  vsym->symbol_class = DBsym_parameter;
  DBadd(d, vsym);

  // Dimensions with their texts.
  auto* dim_text = DBnew<Dim_text>(DBdim_text);
  dim_text->text = DBnew_string("d1 = 2.5 mm");
  dim_text->font = d->fonts;
  dim_text->x = 1.25;
  dim_text->box = Text_box{-1, -1, -1, -1};
  dim_text->label_start = 0;
  dim_text->value_start = 5;
  dim_text->suffix_start = 9;
  dim_text->ndigits = 3;
  for (int t = DBhdim; t <= DBparallel_dim; ++t) {
    auto* dim = static_cast<Dimension*>(DBnew_genobj(t, sizeof(Dimension)));
    dim->value = param(t * 0.5);
    dim->dim_style = Dim_style{65535, 0.15};
    if (t == DBhdim) {
      dim->constraint = con;
      dim->dim_text = dim_text;
      dim->elements = list_of({p1, p2});
      dim->label = vsym;
      dim->label_constraint = con2;
      dim_text->dimension = dim;
    }
    DBadd(d, dim);
  }
  DBadd(d, dim_text);
  auto* dim28 = DBnew<Dimension>(DBdimension);
  dim28->value = param(28);
  chain_in(sixth, dim28);

  auto* note = DBnew<Text_note>(DBtext_note);
  note->text = DBnew_string("two\nline\nfeeds");
  note->font = DBnew_font("Courier", 10, 1, 0, 1);
  DBadd(d, note->font);
  note->ndigits = 4;
  DBadd(d, note);
  auto* eq = DBnew<Equation>(DBequation);
  eq->text = DBnew_string("x = f(1.5, 2)");
  eq->font = d->fonts;
  eq->object = con;
  DBadd(d, eq);

  auto* set = DBnew_param_set();
  DBparam_set_add(set, DBnew_param(DBcoefficient, DBparam_constant, 4.5, nullptr));
  DBparam_set_add(set, DBnew_param(DBcoefficient, DBparam_constant, 5.5, nullptr));
  auto* env = DBnew<Environment>(DBenvironment);
  env->data = set;
  chain_in(sixth, env);

  // Undo records, chained through their own link.
  auto* iu = DBnew<Int_undo>(DBint_undo);
  auto* fu = DBnew<Float_undo>(DBfloat_undo);
  auto* pu = DBnew<Ptr_undo>(DBptr_undo);
  auto* gu = DBnew<Flag_undo>(DBflag_undo);
  auto* lu = DBnew<Long_undo>(DBlong_undo);
  iu->valid = fu->valid = pu->valid = gu->valid = lu->valid = 1;
  iu->old = 40000;  // kept as its low 16 bits
  fu->old = 0.1;
  pu->kind = 2;
  pu->owning = 1;
  gu->old = 0x12;
  gu->mask = 0xFF;
  lu->old = -123456;
  iu->next = fu;
  fu->next = pu;
  pu->next = gu;
  gu->next = lu;
  chain_in(sixth, iu);

  // Regions, blocks and their instances.
  auto* region = variable<Region>(DBregion, 2);
  region->member_count = 2;
  region->members()[0] = l1;
  region->members()[1] = arc;
  region->area = expr;
  region->centroid = p1;
  region->solid = 1;
  region->hatched = 1;
  region->hatch_pattern = 3;
  DBadd(d, region);
  Drawing* block = DBnew_block_drawing("bolt", d);
  add_point(block, 0.5, 0.5);
  auto* inst = DBnew<Inst_block>(DBinst_block);
  inst->block = block;
  inst->a = param(1);
  inst->b = param(0);
  inst->c = param(0);
  inst->d = param(1);
  inst->tx = param(10);
  inst->ty = param(20);
  inst->members = list_of({p1});
  inst->box = Instance_box{1, 2, 3, 4};
  inst->has_extents = 1;
  DBadd(d, inst);

  // Macro language records.
  auto* mdata = DBnew<ML_symtab_data>(DBml_symtab_data);
  mdata->name = DBnew_string("n");
  mdata->value = 3.75;
  mdata->flags = 1;
  auto* mgen = DBnew<ML_symtab_genobj>(DBml_symtab_genobj);
  mgen->name = DBnew_string("pt");
  mgen->value = p1;
  mgen->next = mdata;
  auto* mfunc = DBnew<ML_symtab_func>(DBml_symtab_func);
  mfunc->name = DBnew_string("print");
  mfunc->kind = 7;
  auto* code = variable<ML_code_spurt>(DBml_code_spurt, 3);
  code->capacity = 3;
  code->count = 3;
  auto* eval = variable<ML_eval_stack>(DBml_eval_stack, 2);
  eval->capacity = 2;
  eval->depth = 2;
  eval->entries()[0] = ML_eval_entry{0, nullptr, 6.5};
  eval->entries()[1] = ML_eval_entry{1, p2, 0};
  auto* sub = variable<ML_sub_stack>(DBml_sub_stack, 1);
  sub->capacity = 1;
  sub->depth = 1;
  sub->frames()[0].symbol = mgen;
  sub->frames()[0].nargs = 2;
  for (Genobj* r : std::initializer_list<Genobj*>{mgen, mfunc, code, eval, sub}) chain_in(sixth, r);

  // Attributes, the search tree and graph nodes.
  auto* attr2 = DBnew<Attribute>(DBattribute);
  attr2->name = DBnew_string("maker");
  attr2->value = DBnew_string("");
  auto* attr = DBnew<Attribute>(DBattribute);
  attr->name = DBnew_string("part");
  attr->value = DBnew_string("A-12");
  attr->next_attribute = attr2;
  p1->attributes = attr;
  if (!d->cpt_tree) {
    auto* low = DBnew<Range_tree>(DBrange_tree);
    low->point = p2;
    auto* root = DBnew<Range_tree>(DBrange_tree);
    root->point = p1;
    root->split_x = 1;
    root->low = low;
    d->cpt_tree = root;
  }
  auto* n2 = DBnew<Node>(DBnode);
  auto* n1 = DBnew<Node>(DBnode);
  n1->data = p1->xparam;
  n1->partner = n2;
  n1->adjacent = list_of({n2});
  n1->layer = 2;
  chain_in(sixth, n1);

  d->settings.modified = 0;
  return d;
}

// The types reachable from `root`, as a set of bits.
uint64_t types_reached(Genobj* root) {
  uint64_t seen = 0;
  DBsweep(root, [&](Genobj* r) { seen |= uint64_t{1} << r->type; });
  return seen;
}

// --- every record type ------------------------------------------------------------------

TEST_F(File, EveryRecordTypeSurvivesASaveAndARead) {
  Drawing* a = every_type_drawing(functions);
  uint64_t expected = 0;
  for (int t = 1; t < DBtype_count; ++t)
    if (DBtype(t).format) expected |= uint64_t{1} << t;
  ASSERT_EQ(types_reached(a), expected) << "the drawing lacks a type";

  Bytes first = save(a);
  Bytes again = save(a);
  EXPECT_EQ(first, again) << "two saves of the same drawing differ";

  FWheadless().clear();
  Drawing* b = open(first);
  ASSERT_NE(b, nullptr) << DBread_fault();
  EXPECT_TRUE(FWheadless().events().empty()) << FWheadless().last_text();
  // Marks: the persistent ones survive, the transient ones never reach the file.
  Char_pt* p2 = DBfirst_cpt(b);  // the newest point
  ASSERT_NE(p2, nullptr);
  EXPECT_EQ(p2->mflg, DBmark_hidden);
  Char_pt* p1 = DBnext_cpt(b);
  EXPECT_EQ(p1->mflg, 0u);
  EXPECT_NE(p1->attributes, nullptr);

  std::string why;
  EXPECT_TRUE(DBcompare_graphs(a, b, &why)) << why;
  EXPECT_EQ(save(b), first) << "a read drawing saves to other bytes";
  EXPECT_EQ(DBcheck_database(b), 0);

  DBfree_drawing(a);
  DBfree_drawing(b);
}

// A save finds the records it numbers by a slot per address, by sorted
// addresses, or (when memory for that is short) through the index tables,
// whose pages are kept in reserve: the same bytes every way.
TEST_F(File, EveryWayOfNumberingWritesTheSameBytes) {
  Drawing* a = every_type_drawing(functions);
  Bytes usual = save(a);
  for (int path : {DBsave_path_slots, DBsave_path_sorted, DBsave_path_index_tables}) {
    DBtest_save_path(path);
    EXPECT_EQ(save(a), usual) << path;
    DBtest_save_path(DBsave_path_usual);
  }
  DBfree_drawing(a);
}

TEST_F(File, TheTextEncodingRoundTripsToo) {
  Drawing* a = every_type_drawing(functions);
  IOstream s;
  IOopen_memory(&s, nullptr, IOwrite);
  ASSERT_EQ(EIwrite_file_header(&s, IOtext, DBfile_version_no_picture, nullptr), 0);
  ASSERT_EQ(DBwrite_drawing(a, &s, IOtext), 0);
  Bytes text = block_bytes(&s);
  EXPECT_EQ(get16(text, 11), IOtext);
  Drawing* b = open(text);
  ASSERT_NE(b, nullptr) << FWheadless().last_text();
  std::string why;
  EXPECT_TRUE(DBcompare_graphs(a, b, &why)) << why;
  DBfree_drawing(a);
  DBfree_drawing(b);
}

// --- bytes at their offsets ---------------------------------------------------------------

TEST_F(File, HeaderAndRecordsSitAtTheirOffsets) {
  Drawing* d = one_point_drawing();
  EIpreview preview;
  preview.title = "Bracket";
  preview.comments = "rev B";
  Bytes b = save(d, &preview);
  ASSERT_EQ(b.size(), kEnd);

  // Header: magic, version 4 (no picture), the words, shifted title and comments.
  EXPECT_EQ(std::string(b.begin(), b.begin() + 5), ">BKM<");
  EXPECT_EQ(get16(b, 5), 4);
  EXPECT_EQ(get16(b, 7), 1);
  EXPECT_EQ(get16(b, 9), 4);
  EXPECT_EQ(get16(b, 11), 2);
  EXPECT_EQ(get16(b, 13), -1);
  EXPECT_EQ(b[15], 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[16])), "Bracket");
  EXPECT_EQ(b[143], 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[144])), "rev B");
  EXPECT_EQ(get32(b, kCount), 7u);

  // The Drawing: number 1, type 35, size word 420, though its fields take 418 bytes.
  EXPECT_EQ(get32(b, kDrawing), 1u);
  EXPECT_EQ(get16(b, kDrawing + 4), 35);
  EXPECT_EQ(get16(b, kDrawing + 4 + 2), 420);
  EXPECT_EQ(kGrelemSet - (kDrawing + 4), 418u);
  EXPECT_EQ(get32(b, kDrawing + 4 + 22), 2u);  // grelem_set: record 2
  EXPECT_EQ(get16(b, kDrawing + 4 + 262), 3);  // preview selection

  // The Char pt.
  size_t p = kPoint + 4;
  EXPECT_EQ(get32(b, kPoint), 5u);
  EXPECT_EQ(get16(b, p + 0), 1);     // type
  EXPECT_EQ(get16(b, p + 2), 40);    // size word
  EXPECT_EQ(get16(b, p + 4), 0);     // mflg
  EXPECT_EQ(get16(b, p + 6), 0);     // sel
  EXPECT_EQ(get16(b, p + 8), 1);     // chg: new
  EXPECT_EQ(get32(b, p + 10), 0u);   // next: last of the chain
  EXPECT_EQ(get32(b, p + 14), 0u);   // attributes
  EXPECT_EQ(get32(b, p + 18), 4u);   // serial
  EXPECT_EQ(get16(b, p + 22), 3);    // layer
  EXPECT_EQ(get16(b, p + 24), 4);    // color
  EXPECT_EQ(get32(b, p + 26), 6u);   // xparam
  EXPECT_EQ(get32(b, p + 30), 7u);   // yparam
  EXPECT_EQ(get16(b, p + 36), 1);    // fixed_point
  EXPECT_EQ(get16(b, p + 38), 0);    // point_graphics

  // A Param.
  size_t q = kParamY + 4;
  EXPECT_EQ(get16(b, q + 0), 26);
  EXPECT_EQ(get16(b, q + 2), 52);
  EXPECT_EQ(get32(b, q + 10), 6u);   // next on the parameter list: x
  EXPECT_EQ(get_double(b, q + 22), -2.25);
  EXPECT_EQ(get_double(b, q + 30), 0.0);
  EXPECT_EQ(get16(b, q + 38), DBparam_constant);
  EXPECT_EQ(get16(b, q + 40), DBycoordinate);
  EXPECT_EQ(get32(b, q + 42), 0u);
  EXPECT_EQ(get32(b, q + 46), 0u);   // ref0
  EXPECT_EQ(get_double(b, kParamX + 4 + 22), 1.5);

  // The String "Arial" of the font: length word, then length, characters, NUL.
  size_t s = kString + 4;
  EXPECT_EQ(get16(b, s + 0), 37);
  EXPECT_EQ(get16(b, s + 2), 30);
  EXPECT_EQ(get16(b, s + 22), 5);
  EXPECT_EQ(get16(b, s + 24), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[s + 26])), "Arial");

  DBfree_drawing(d);
}

TEST_F(File, AStringCountsItsLineFeedsInItsLengthAndSizeWords) {
  String* plain = DBnew_string("abcdefghij");
  String* feeds = DBnew_string("ab\ncdefg\nh");
  for (String* str : {plain, feeds}) str->mflg |= DBmark_a;
  IOstream s;
  IOopen_memory(&s, nullptr, IOwrite);
  ASSERT_EQ(DBwrite_marked_records(&s, IObinary), 0);
  Bytes b = block_bytes(&s);
  // count, then each: number, header, length word, length, 10 characters, NUL.
  ASSERT_EQ(b.size(), 4u + 2 * (4 + 22 + 2 + 2 + 10 + 1));
  size_t first = 4 + 4, second = first + 41;
  EXPECT_EQ(get16(b, first + 2), 35);   // size word: 25 + 10
  EXPECT_EQ(get16(b, first + 22), 10);  // length word
  EXPECT_EQ(get16(b, second + 2), 37);  // two line feeds: two more
  EXPECT_EQ(get16(b, second + 22), 12);
  EXPECT_EQ(get16(b, second + 24), 10);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[second + 26])), "ab\ncdefg\nh");

  IOstream in;
  IOopen_bytes(&in, b.data(), static_cast<long>(b.size()));
  int failed = 1;
  List* read = DBread_object_list(&in, IObinary, &failed);
  IOclose(&in);
  ASSERT_EQ(failed, 0);
  ASSERT_EQ(UTlength(read), 2);
  auto* back = static_cast<String*>(UTcar(UTcdr(read)));
  EXPECT_EQ(back->length, 10);
  EXPECT_STREQ(DBstring_text(back), "ab\ncdefg\nh");
  UTmap([](Genobj* r) { DBfree_genobj(r); }, read);
  UTfree_list(read);
  DBfree_genobj(plain);
  DBfree_genobj(feeds);
}

TEST_F(File, ReferencesOutsideTheSavedRecordsReadBackAsNone) {
  Drawing* d = one_point_drawing();
  Char_pt* p = DBfirst_cpt(d);
  p->mflg |= DBmark_a;  // the point alone, not its parameters
  IOstream s;
  IOopen_memory(&s, nullptr, IOwrite);
  ASSERT_EQ(DBwrite_marked_records(&s, IObinary), 0);
  Bytes b = block_bytes(&s);
  EXPECT_EQ(get32(b, 0), 1u);
  EXPECT_EQ(get32(b, 4 + 4 + 26), 0u);
  IOstream in;
  IOopen_bytes(&in, b.data(), static_cast<long>(b.size()));
  std::vector<Genobj*> records;
  ASSERT_EQ(DBread_records(&in, IObinary, &records), 0);
  IOclose(&in);
  ASSERT_EQ(records.size(), 1u);
  auto* q = static_cast<Char_pt*>(records[0]);
  EXPECT_EQ(q->xparam, nullptr);
  EXPECT_EQ(q->layer, p->layer);
  DBfree_genobj(q);
  DBfree_drawing(d);
}

TEST_F(File, IntegersKeepSixteenBits) {
  Drawing* d = one_point_drawing();
  DBfirst_cpt(d)->layer = 40000;
  Drawing* r = open(save(d));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(DBfirst_cpt(r)->layer, -25536);
  DBfree_drawing(r);
  DBfree_drawing(d);
}

// A memory block is zero after its data: the first zero record number ends
// the records.
TEST_F(File, AZeroTailEndsTheRecords) {
  Drawing* d = one_point_drawing();
  IOstream s;
  IOopen_memory(&s, nullptr, IOwrite);
  ASSERT_EQ(DBsave_drawing(d, &s, nullptr), 0);
  IOclose(&s);
  void* block = IOmemory_block(&s);
  ASSERT_GT(EIblock_size(block), kEnd);
  IOstream in;
  IOopen_memory(&in, block, IOread);
  Drawing* r = DBopen_drawing(&in, nullptr);
  IOclose(&in);
  EIfree(block);
  ASSERT_NE(r, nullptr);
  std::string why;
  EXPECT_TRUE(DBcompare_graphs(d, r, &why)) << why;
  DBfree_drawing(r);
  DBfree_drawing(d);
}

// --- the preview -------------------------------------------------------------------------

TEST_F(File, APictureMakesVersionFiveAndComesBackByteForByte) {
  Drawing* d = one_point_drawing();
  d->settings.preview_selection = 0;  // keep the stored picture
  EIpreview preview;
  preview.title = std::string(128, 'T');  // fills the field, no terminator
  preview.comments = "c";
  preview.has_picture = true;
  preview.mapping_mode = 8;
  preview.x_extent = 300;
  preview.y_extent = -200;
  for (int i = 0; i < 1000; ++i) preview.picture.push_back(static_cast<unsigned char>(i * 13));
  Bytes b = save(d, &preview);
  EXPECT_EQ(get16(b, 5), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[15]), 128), preview.title);
  EXPECT_EQ(b[143], 'c');
  EXPECT_EQ(get32(b, 271), 1000u);
  EXPECT_EQ(get16(b, 275), 8);
  EXPECT_EQ(get16(b, 277), 300);
  EXPECT_EQ(get16(b, 279), -200);
  EXPECT_EQ(Bytes(b.begin() + 281, b.begin() + 1281), preview.picture);
  EXPECT_EQ(get32(b, 1281), 7u);  // the record count follows

  EIpreview back;
  Drawing* r = open(b, &back);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(back.title, preview.title);
  EXPECT_EQ(back.comments, "c");
  EXPECT_TRUE(back.has_picture);
  EXPECT_EQ(back.picture, preview.picture);
  EXPECT_EQ(back.mapping_mode, 8);
  EXPECT_EQ(save(r, &back), b);
  DBfree_drawing(r);
  DBfree_drawing(d);
}

TEST_F(File, TheSelectionDecidesWhetherThePictureStays) {
  struct Case {
    int selection;
    bool picture_kept;
  };
  for (Case c : {Case{0, true}, Case{1, false}, Case{2, false}, Case{3, false}}) {
    SCOPED_TRACE(c.selection);
    Drawing* d = one_point_drawing();
    d->settings.preview_selection = c.selection;
    EIpreview preview;
    preview.title = "t";
    preview.has_picture = true;
    preview.picture = {1, 2, 3};
    DBapply_preview_selection(d, &preview);
    EXPECT_EQ(preview.has_picture, c.picture_kept);
    Bytes b = save(d, &preview);
    EXPECT_EQ(get16(b, 5), c.picture_kept ? 5 : 4);
    DBfree_drawing(d);
  }
}

TEST_F(File, AVersionFourTitleIsShiftedAndKeeps127Characters) {
  Drawing* d = one_point_drawing();
  EIpreview preview;
  preview.title = std::string(128, 'x');
  Bytes b = save(d, &preview);
  EXPECT_EQ(b[15], 0);
  EIpreview back;
  Drawing* r = open(b, &back);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(back.title, std::string(127, 'x'));
  DBfree_drawing(r);
  // A version 4 field that does not start with NUL holds no title.
  b[15] = 'Q';
  r = open(b, &back);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(back.title, "");
  DBfree_drawing(r);
  DBfree_drawing(d);
}

TEST_F(File, AVersionFourFileGetsAValidPreviewSelection) {
  for (int version : {4, 5}) {
    Drawing* d = one_point_drawing();
    d->settings.preview_selection = 9;
    EIpreview preview;
    preview.has_picture = version == 5;
    Bytes b = save(d, &preview);
    ASSERT_EQ(get16(b, 5), version);
    Drawing* r = open(b);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->settings.preview_selection, version == 4 ? 3 : 9);
    DBfree_drawing(r);
    DBfree_drawing(d);
  }
}

// --- versions and foreign files -----------------------------------------------------------

TEST_F(File, VersionsAndMagicAreChecked) {
  Drawing* d = one_point_drawing();
  Bytes good = save(d);
  struct Case {
    int version;
    int message;
  };
  for (Case c : {Case{6, 172}, Case{100, 172}, Case{3, 132}, Case{1, 132}, Case{-1, 132}}) {
    Bytes b = good;
    put16(b, 5, c.version);
    FWheadless().clear();
    EXPECT_EQ(open(b), nullptr);
    EXPECT_EQ(FWheadless().last_id(), c.message) << c.version;
  }
  Bytes b = good;
  b[1] = 'X';
  FWheadless().clear();
  EXPECT_EQ(open(b), nullptr);
  EXPECT_EQ(FWheadless().last_id(), 98);
  // Block files accept the oldest versions as well.
  EXPECT_EQ(DBfile_version_message(1, true), 0);
  EXPECT_EQ(DBfile_version_message(0, true), 0);
  EXPECT_EQ(DBfile_version_message(2, true), 132);
  EXPECT_EQ(DBfile_version_message(6, true), 172);
  DBfree_drawing(d);
}

// --- corrupt files --------------------------------------------------------------------------

// Each change makes the file of one_point_drawing corrupt; every one is
// refused with its message and leaves no record behind.
TEST_F(File, CorruptFilesAreRefusedAndFreeWhatTheyRead) {
  Drawing* d = one_point_drawing();
  const Bytes good = save(d);
  ASSERT_EQ(good.size(), kEnd);
  const size_t point = kPoint + 4, param6 = kParamX + 4, grelem = kGrelemSet + 4, string = kString + 4;
  struct Case {
    const char* what;
    size_t at;
    int width;
    uint32_t value;
    int message;
  };
  const Case cases[] = {
      {"type 0", point, 2, 0, 2050},
      {"type 39 (no format)", point, 2, 39, 2050},
      {"type 46 (no format)", point, 2, 46, 2050},
      {"type 58", point, 2, 58, 2050},
      {"a wrong size word", point + 2, 2, 44, 2050},
      {"a reference beyond the records", point + 26, 4, 8, 2050},
      {"a Param field holding a point", point + 26, 4, 5, 2050},
      {"a Param field holding the drawing", point + 30, 4, 1, 2050},
      {"the drawing's grelem set a point", kDrawing + 4 + 22, 4, 5, 2050},
      {"a chain looping on itself", point + 10, 4, 5, 2050},
      {"two parameters chained in a loop", param6 + 10, 4, 7, 2050},
      {"a point on two chains", grelem + 22, 4, 5, 2050},
      {"a parameter on the points chain", grelem + 34, 4, 6, 2050},
      {"record numbers out of order", kPoint, 4, 6, 2050},
      {"fewer records announced than present", kCount, 4, 6, 2050},
      {"more records announced than the file can hold", kCount, 4, 0xFFFFFF, 2050},
      {"a String length word off its size word", string + 22, 2, 9, 2050},
      {"a String size word off its length word", string + 2, 2, 40, 2050},
      {"a String longer than its capacity", string + 22, 2, 4, 2050},
      {"a string length beyond the data", string + 24, 2, 200, 2050},
      {"a string without its NUL", string + 26 + 5, 1, 'x', 2050},
      {"an encoding of neither form", 11, 2, 3, 2050},
  };
  const long live = DBlive_count();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = good;
    if (c.width == 1) b[c.at] = static_cast<unsigned char>(c.value);
    else if (c.width == 2) put16(b, c.at, static_cast<int>(c.value));
    else put32(b, c.at, c.value);
    FWheadless().clear();
    EXPECT_EQ(open(b), nullptr);
    EXPECT_EQ(FWheadless().last_id(), c.message);
    EXPECT_EQ(FWheadless().count(4011), 0);
    EXPECT_EQ(DBlive_count(), live);
  }
  DBfree_drawing(d);
}

TEST_F(File, EveryCutOfAFileIsRefused) {
  Drawing* d = one_point_drawing();
  const Bytes good = save(d);
  const long live = DBlive_count();
  for (size_t n = 0; n < good.size(); ++n) {
    Bytes b(good.begin(), good.begin() + static_cast<long>(n));
    FWheadless().clear();
    ASSERT_EQ(open(b), nullptr) << n;
    int id = FWheadless().last_id();
    ASSERT_TRUE(id == 98 || id == 2050) << n << ": " << id;
    ASSERT_EQ(DBlive_count(), live) << n;
  }
  DBfree_drawing(d);
}

TEST_F(File, AGroupCountOffItsSizeWordIsCorrupt) {
  Drawing* d = one_point_drawing();
  auto* region = variable<Region>(DBregion, 1);
  region->member_count = 1;
  region->members()[0] = DBfirst_cpt(d);
  DBadd(d, region);
  const Bytes good = save(d);
  // The region is the last record, 72 bytes with its one member; its count
  // sits 30 bytes into it.
  const size_t at = good.size() - 72 + 30;
  ASSERT_EQ(get16(good, at), 1);
  const long live = DBlive_count();
  for (int count : {-1, 0, 2, 30000}) {
    Bytes b = good;
    put16(b, at, count);
    FWheadless().clear();
    EXPECT_EQ(open(b), nullptr) << count;
    EXPECT_EQ(FWheadless().last_id(), 2050);
    EXPECT_EQ(DBlive_count(), live);
  }
  DBfree_drawing(d);
}

TEST_F(File, AnUnknownFunctionNameIsCorrupt) {
  Drawing* d = one_point_drawing();
  auto* e = variable<Expression>(DBexpression, 1);
  e->arg_count = 1;
  e->function = functions.other;
  e->args()[0] = DBfirst_cpt(d)->xparam;
  auto* env = DBnew<Environment>(DBenvironment);
  env->data = e;
  d->grelem_set->sixth = env;
  Bytes b = save(d);
  const std::string name = "fwtest_other";
  auto at = std::search(b.begin(), b.end(), name.begin(), name.end());
  ASSERT_NE(at, b.end());
  Drawing* r = open(b);
  ASSERT_NE(r, nullptr);
  DBfree_drawing(r);
  *(at + 7) = 'X';  // "fwtest_Xther"
  const long live = DBlive_count();
  FWheadless().clear();
  EXPECT_EQ(open(b), nullptr);
  EXPECT_EQ(FWheadless().last_id(), 2050);
  EXPECT_EQ(DBread_fault(), "Record 8 (Expression), field function: it names a function the program does not have");
  EXPECT_EQ(DBlive_count(), live);
  DBfree_drawing(d);
}

TEST_F(File, APictureLongerThanTheFileIsCorrupt) {
  Drawing* d = one_point_drawing();
  EIpreview preview;
  preview.has_picture = true;
  preview.picture = {9, 9, 9};
  Bytes b = save(d, &preview);
  put32(b, 271, 0x7FFFFFFF);
  FWheadless().clear();
  EXPECT_EQ(open(b), nullptr);
  EXPECT_EQ(FWheadless().last_id(), 2050);
  DBfree_drawing(d);
}

TEST_F(File, AStreamWithoutADrawingIsNoDrawingFile) {
  Param* p = DBnew_param(DBcoefficient, DBparam_variable, 1, nullptr);
  p->mflg |= DBmark_a;
  IOstream s;
  IOopen_memory(&s, nullptr, IOwrite);
  EIwrite_file_header(&s, IObinary, DBfile_version_no_picture, nullptr);
  ASSERT_EQ(DBwrite_marked_records(&s, IObinary), 0);
  Bytes b = block_bytes(&s);
  const long live = DBlive_count();
  FWheadless().clear();
  EXPECT_EQ(open(b), nullptr);
  EXPECT_EQ(FWheadless().last_id(), 2050);
  EXPECT_EQ(DBlive_count(), live);
  DBfree_genobj(p);
}

// The root is the first drawing that is no block member; what it does not
// reach is dropped.
TEST_F(File, TheRootIsTheFirstDrawingOfNoBlockAndLooseRecordsGo) {
  Drawing* member = DBnew_drawing();
  member->chg |= DBchg_block_member;
  Drawing* root = DBnew_drawing();
  root->settings.ndigits = 7;
  Param* loose = DBnew_param(DBcoefficient, DBparam_variable, 1, nullptr);
  for (Drawing* x : {member, root})
    DBsweep(x, [](Genobj* r) { r->mflg |= DBmark_a; });
  loose->mflg |= DBmark_a;
  IOstream s;
  IOopen_memory(&s, nullptr, IOwrite);
  EIwrite_file_header(&s, IObinary, DBfile_version_no_picture, nullptr);
  ASSERT_EQ(DBwrite_marked_records(&s, IObinary), 0);
  Bytes b = block_bytes(&s);
  const long live = DBlive_count();
  Drawing* r = open(b);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->settings.ndigits, 7);
  EXPECT_EQ(DBlive_count(), live + 4);  // the root, its grelem set, font and font name
  DBfree_drawing(r);
  DBfree_drawing(member);
  DBfree_drawing(root);
  DBfree_genobj(loose);
}

TEST_F(File, RunningOutOfMemoryWhileReadingFreesWhatWasRead) {
  Drawing* d = every_type_drawing(functions);
  Bytes b = save(d);
  const long live = DBlive_count();
  for (long n : {1L, 5L, 40L, 100L}) {
    FWheadless().clear();
    EIset_fail_at(n, true);
    Drawing* r = open(b);
    EIreset_memory_faults();
    DBretake_reserve();
    EXPECT_EQ(r, nullptr) << n;
    EXPECT_EQ(FWheadless().last_id(), 87) << n;
    EXPECT_EQ(DBlive_count(), live);
  }
  DBfree_drawing(d);
}

// Every input the fuzzer ever found a fault with (tests/fuzz/regressions)
// goes through what the fuzz targets do with it: a clean refusal, or a
// sound drawing that is checked, solves, saves, reads back equal and saves
// to the same bytes, with no internal error and no record left behind.
//   v5_selection_out_of_range.fw: a version 5 file whose drawing holds a
//   preview selection outside 0..3; saved without its picture (version 4)
//   and opened again, the selection became 3 and the bytes differed. The
//   reader is right (a version 4 file puts the selection in range); the
//   check now saves with the preview read, keeping the version.
//   looped_font_chain.fw, looped_attribute_chain.fw, looped_list_cells.fw,
//   param_defined_by_a_point.fw: crafted (TheCraftedRegressionFilesAreTheseCases);
//   each passed the check and then hung or broke the program's next walk.
//   expression_argument_none.fw, expression_argument_a_text.fw,
//   fillet_without_its_line.fw: found by fw_fuzz_drawing_records; each was
//   read and checked, and the next solve stopped on an internal error
//   (ExpressionsMissingAnArgumentOrTheirFunctionAreRefused,
//   AFilletAndItsLinesMustReferToEachOther).
TEST_F(File, InputsTheFuzzerFoundStayHandled) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(FW_TESTS_DIR) / "fuzz/regressions/drawing";
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    UTflush_node_pool();
    const long live = DBlive_count();
    FWheadless().clear();
    EIpreview preview;
    if (Drawing* d = open(data, &preview)) {
      DBcheck_database(d);
      d->settings.recalc = 1;
      DBsolve_drawing(d);
      DBset_active_drawing(nullptr);
      Bytes first = save(d, &preview);
      EIpreview preview_again;
      Drawing* again = open(first, &preview_again);
      ASSERT_NE(again, nullptr);
      std::string why;
      EXPECT_TRUE(DBcompare_graphs(d, again, &why)) << why;
      EXPECT_EQ(save(again, &preview_again), first);
      DBfree_drawing(again);
      DBfree_drawing(d);
    }
    IOstream s;
    IOopen_bytes(&s, data.data(), static_cast<long>(data.size()));
    int failed = 0;
    List* records = DBread_object_list(&s, IObinary, &failed);
    IOclose(&s);
    UTmap([](Genobj* r) { DBfree_genobj(r); }, records);
    UTfree_list(records);
    IOopen_bytes(&s, data.data(), static_cast<long>(data.size()));
    std::string dump;
    DBdump_stream(&s, &dump);
    IOclose(&s);
    UTflush_node_pool();
    EXPECT_EQ(FWheadless().count(4011) + FWheadless().count(4032), 0);
    EXPECT_EQ(DBlive_count(), live);
  }
  EXPECT_GT(files, 0);
}

// --- chains, terms and owners that do not end; references of the wrong type ------------------
// Regression: a file whose font or attribute chain, list cells, undo chain
// or search tree looped passed `check` and then hung the first walk along
// it (get_font, set_attribute, ...); one whose parameter was "defined" by a
// point (or whose expression, residual, symbol or list held a record of a
// type it may not) passed `check` and broke the next solve with a database
// problem. The reader refuses each such file and says where it is wrong.

// What a case does to the drawing of one_point_drawing (records: Drawing,
// Grelem set, Font, String, Char pt, Param x, Param y, then what the case
// adds) before it is saved.
struct Walk_case {
  const char* what;
  void (*corrupt)(Drawing*);
  const char* fault;  // the start of DBread_fault()
};

Char_pt* second_point(Drawing* d) {
  Char_pt* q = add_point(d, 5, 6);  // records 8, 9 and 10 (point, then x, y)
  return q;
}

const Walk_case kWalkCases[] = {
    {"a font chain looping on itself", [](Drawing* d) { d->fonts->next_font = d->fonts; },
     "Record 3 (Font), field next_font: following it leads round in a loop"},
    {"two fonts looping",
     [](Drawing* d) {
       Font* f = DBnew_font("Courier", 10, 0, 0, 0);
       f->next_font = d->fonts;
       d->fonts->next_font = f;
     },
     "Record 8 (Font), field next_font: following it leads round in a loop"},
    {"an attribute chain looping on itself",
     [](Drawing* d) {
       Attribute* a = DBset_attribute(DBfirst_cpt(d), "part", "A-12");
       a->next_attribute = a;
     },
     "Record 8 (Attribute), field next_attribute: following it leads round in a loop"},
    {"two records sharing an attribute chain",
     [](Drawing* d) {
       Char_pt* p = DBfirst_cpt(d);
       Attribute* a = DBset_attribute(p, "part", "A-12");
       second_point(d)->attributes = a;
     },
     "Record 11 (Char pt), field attributes: the record it leads to is on another chain as well"},
    {"list cells looping",
     [](Drawing* d) {
       auto* dim = DBnew<Dimension>(DBhdim);
       dim->elements = list_of({DBfirst_cpt(d), DBfirst_cpt(d)});
       dim->elements->next->next = dim->elements;
       DBadd(d, dim);
     },
     "Record 10 (List), field next: following it leads round in a loop"},
    {"undo records looping",
     [](Drawing* d) {
       auto* u = DBnew<Int_undo>(DBint_undo);
       auto* v = DBnew<Int_undo>(DBint_undo);
       u->next = v;
       v->next = u;
       d->grelem_set->sixth = u;
     },
     "Record 9 (Int_undo), field next: following it leads round in a loop"},
    {"a search tree whose branch leads back to its root",
     [](Drawing* d) {
       auto* root = DBnew<Range_tree>(DBrange_tree);
       root->point = DBfirst_cpt(d);
       root->high = root;
       d->cpt_tree = root;
     },
     "Record 8 (Range Tree), field high: following it leads round in a loop"},
    {"a parameter defined through itself",
     [](Drawing* d) {
       Param* x = DBfirst_cpt(d)->xparam;
       auto* e = variable<Expression>(DBexpression, 1);
       e->arg_count = 1;
       e->function = DBlookup_function("negate");
       e->args()[0] = x;
       x->defining_expression = e;
     },
     "Record 8 (Expression), field arg: following it leads round in a loop"},
    {"a region that is its own member",
     [](Drawing* d) {
       auto* region = variable<Region>(DBregion, 1);
       region->member_count = 1;
       region->members()[0] = region;
       DBadd(d, region);
     },
     "Record 8 (Region), field member: following it leads round in a loop"},
    {"two block definitions that own each other",
     [](Drawing* d) {
       Drawing* a = DBnew_block_drawing("a", d);
       Drawing* b = DBnew_block_drawing("b", d);
       a->parent = b;
       b->parent = a;
     },
     "following it leads round in a loop"},
    {"a parameter defined by a point",
     [](Drawing* d) { DBfirst_cpt(d)->xparam->defining_expression = DBfirst_cpt(d); },
     "Record 6 (Param), field defining_expression: it refers to a Char pt, which it may not hold"},
    {"an expression whose argument is a point",
     [](Drawing* d) {
       auto* e = variable<Expression>(DBexpression, 1);
       e->arg_count = 1;
       e->function = DBlookup_function("negate");
       e->args()[0] = DBfirst_cpt(d);
       DBfirst_cpt(d)->xparam->defining_expression = e;
     },
     "Record 8 (Expression), field arg: it refers to a Char pt, which it may not hold"},
    {"a constraint whose residual is a string",
     [](Drawing* d) {
       auto* c = DBnew<Constraint>(DBconstraint);
       c->residual = d->fonts->name;
       chain_in(&d->constraints, c);
     },
     "Record 8 (Constraint), field residual: it refers to a String, which it may not hold"},
    {"a symbol whose value is a font",
     [](Drawing* d) {
       auto* s = DBnew<Symbol>(DBsymbol);
       s->name = DBnew_string("w");
       s->value = d->fonts;
       chain_in(&d->variables, s);
     },
     "field value: it refers to a Font, which it may not hold"},
    {"a spline's fit points holding a parameter",
     [](Drawing* d) {
       auto* s = variable<Spline>(DBspline, 0);
       s->fit_points = list_of({DBfirst_cpt(d)->xparam});
       DBadd(d, s);
     },
     "field fit_points: its list holds a Param, which the list may not hold"},
    {"a dimension's elements holding a font",
     [](Drawing* d) {
       auto* dim = DBnew<Dimension>(DBhdim);
       dim->elements = list_of({DBfirst_cpt(d), d->fonts});
       DBadd(d, dim);
     },
     "field elements: its list holds a Font, which the list may not hold"},
};

TEST_F(File, ChainsTermsAndOwnersThatDoNotEndAndWrongTypesAreRefused) {
  for (const Walk_case& c : kWalkCases) {
    SCOPED_TRACE(c.what);
    Drawing* d = one_point_drawing();
    c.corrupt(d);
    FWheadless().clear();
    Bytes b = save(d);
    const long live = DBlive_count();
    FWheadless().clear();
    EXPECT_EQ(open(b), nullptr);
    EXPECT_EQ(FWheadless().last_id(), 2050);
    EXPECT_NE(DBread_fault().find(c.fault), std::string::npos) << DBread_fault();
    EXPECT_EQ(DBlive_count(), live);
    // The clipboard's and block files' entry point refuses them too.
    IOstream s;
    IOopen_bytes(&s, b.data() + 271, static_cast<long>(b.size() - 271));
    std::vector<Genobj*> records;
    EXPECT_EQ(DBread_records(&s, IObinary, &records), -1);
    IOclose(&s);
    EXPECT_EQ(DBlive_count(), live);
    DBfree_drawing(d);
  }
}

// Found by the fuzzer: an expression whose argument was none (a record it
// named was dropped) passed the check, and the next solve stopped on an
// internal error as it evaluated the expression; so did one with fewer
// arguments than its function takes, with no function, or with a text
// where its function takes a value (only "warn" takes a text, second).
TEST_F(File, ExpressionsMissingAnArgumentOrTheirFunctionAreRefused) {
  struct Case {
    const char* what;
    void (*corrupt)(Expression*);
    const char* fault;
  };
  const Case cases[] = {
      {"an argument that is none", [](Expression* e) { e->args()[1] = nullptr; },
       "Record 8 (Expression), field arg: it refers to no record, though it must"},
      {"fewer arguments than the function takes", [](Expression* e) { e->arg_count = 1; },
       "Record 8 (Expression), field arg_count: its count differs from its function's 2 arguments"},
      {"no function", [](Expression* e) { e->function = nullptr; },
       "Record 8 (Expression), field function: it names no function, though it must"},
      {"a text where the function takes a value",
       [](Expression* e) { e->args()[1] = DBctx().active_drawing->fonts->name; },
       "Record 8 (Expression), field arg: it refers to a String, which it may not hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Drawing* d = one_point_drawing();
    auto* e = variable<Expression>(DBexpression, 2);
    e->arg_count = 2;
    e->function = functions.plus;
    e->args()[0] = DBfirst_cpt(d)->yparam;
    e->args()[1] = DBfirst_cpt(d)->yparam;
    DBfirst_cpt(d)->xparam->defining_expression = e;
    Drawing* good = open(save(d));
    ASSERT_NE(good, nullptr);
    DBfree_drawing(good);
    c.corrupt(e);
    Bytes b = save(d);
    const long live = DBlive_count();
    FWheadless().clear();
    EXPECT_EQ(open(b), nullptr);
    EXPECT_EQ(FWheadless().last_id(), 2050);
    EXPECT_EQ(DBread_fault(), c.fault);
    EXPECT_EQ(DBlive_count(), live);
    e->arg_count = 2;
    DBfree_drawing(d);
  }
  // The text of "warn" is no fault.
  Drawing* d = one_point_drawing();
  auto* warn = variable<Expression>(DBexpression, 2);
  warn->arg_count = 2;
  warn->function = DBlookup_function(EIstring(4059));
  ASSERT_NE(warn->function, nullptr);
  warn->args()[0] = DBfirst_cpt(d)->yparam;
  warn->args()[1] = d->fonts->name;
  DBfirst_cpt(d)->xparam->defining_expression = warn;
  Drawing* r = open(save(d));
  EXPECT_NE(r, nullptr) << DBread_fault();
  DBfree_drawing(r);
  DBfree_drawing(d);
}

// Found by the fuzzer: a fillet whose line was none, or whose lines did not
// have it at an end (a line pointed at another), passed the check, and the
// update of the fillets after the next solve stopped on an internal error.
// A line whose fillet does not join it would keep a dangling end when the
// fillet goes.
TEST_F(File, AFilletAndItsLinesMustReferToEachOther) {
  struct Case {
    const char* what;
    void (*corrupt)(Fillet*, Oline* other);
    const char* fault;
  };
  const Case cases[] = {
      {"a fillet without its second line", [](Fillet* f, Oline*) { f->line2 = nullptr; },
       "(Fillet), field line2: it refers to no record, though it must"},
      {"a fillet whose line does not have it",
       [](Fillet* f, Oline* other) {
         f->line1->fillet1 = nullptr;
         f->line1 = other;
       },
       "(Fillet), field line1: the record it refers to does not refer back to it"},
      {"a line whose fillet does not join it", [](Fillet* f, Oline* other) { other->fillet2 = f; },
       "(Oline), field fillet2: the record it refers to does not refer back to it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Drawing* d = one_point_drawing();
    Char_pt* p1 = DBfirst_cpt(d);
    Char_pt* p2 = add_point(d, 3, 4);
    Char_pt* p3 = add_point(d, 5, 0);
    auto* a = DBnew<Oline>(DBoline);
    auto* b = DBnew<Oline>(DBoline);
    auto* other = DBnew<Oline>(DBoline);
    a->pt1 = b->pt1 = p1;
    a->pt2 = other->pt1 = p2;
    b->pt2 = other->pt2 = p3;
    auto* f = DBnew<Fillet>(DBfillet);
    f->line1 = a;
    f->line2 = b;
    a->fillet1 = b->fillet1 = f;
    for (Genobj* e : {static_cast<Genobj*>(a), static_cast<Genobj*>(b), static_cast<Genobj*>(other),
                      static_cast<Genobj*>(f)})
      DBadd(d, e);
    Drawing* good = open(save(d));
    ASSERT_NE(good, nullptr);
    DBfree_drawing(good);
    c.corrupt(f, other);
    Bytes bytes = save(d);
    const long live = DBlive_count();
    FWheadless().clear();
    EXPECT_EQ(open(bytes), nullptr);
    EXPECT_EQ(FWheadless().last_id(), 2050);
    EXPECT_NE(DBread_fault().find(c.fault), std::string::npos) << DBread_fault();
    EXPECT_EQ(DBlive_count(), live);
    f->line1 = a;
    f->line2 = b;
    a->fillet1 = f;
    other->fillet2 = nullptr;
    DBfree_drawing(d);
  }
}

// A dimension's element list, a spline's fit points and a parameter set
// hold what their owners say; a read that accepts them says nothing.
TEST_F(File, AGoodReadLeavesNoFault) {
  Drawing* d = every_type_drawing(functions);
  Drawing* r = open(save(d));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(DBread_fault(), "");
  DBfree_drawing(r);
  DBfree_drawing(d);
}

TEST_F(File, AFaultNamesTheRecordAndTheField) {
  Drawing* d = one_point_drawing();
  Bytes good = save(d);
  struct Case {
    size_t at;
    int width;
    uint32_t value;
    const char* fault;
  };
  const Case cases[] = {
      {kPoint + 4 + 26, 4, 99, "Record 5 (Char pt), field xparam: it refers to record 99, beyond the last one"},
      {kPoint + 4, 2, 58, "Record 5 (Type 0): its type 58 is none a drawing file holds"},
      {kPoint + 4 + 2, 2, 44, "Record 5 (Char pt), field len: its fields do not read as its type lays them out"},
      {kPoint, 4, 9, "Record 5 (Type 0): it is numbered 9, out of order"},
      {kCount, 4, 0xFFFFFF, "The file announces more records than it can hold."},
      {kCount, 4, 6, "The file holds more records than it announces."},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    if (c.width == 2) put16(b, c.at, static_cast<int>(c.value));
    else put32(b, c.at, c.value);
    EXPECT_EQ(open(b), nullptr);
    EXPECT_EQ(DBread_fault(), c.fault);
  }
  DBfree_drawing(d);
}

// The crafted files of tests/fuzz/regressions/drawing are made here: with
// FW_WRITE_REGRESSIONS set to that folder, the cases above that the
// command-line check is tested with are written there.
TEST_F(File, TheCraftedRegressionFilesAreTheseCases) {
  const char* dir = std::getenv("FW_WRITE_REGRESSIONS");
  if (!dir) GTEST_SKIP() << "FW_WRITE_REGRESSIONS is not set";
  const std::pair<const char*, int> files[] = {
      {"looped_font_chain.fw", 0}, {"looped_attribute_chain.fw", 2}, {"looped_list_cells.fw", 4},
      {"param_defined_by_a_point.fw", 10}};
  for (auto [name, k] : files) {
    Drawing* d = one_point_drawing();
    kWalkCases[k].corrupt(d);
    ASSERT_EQ(DBsave_drawing_file(d, (std::string(dir) + "/" + name).c_str(), nullptr), 0);
    DBfree_drawing(d);
  }
}

// --- writing ------------------------------------------------------------------------------------

TEST_F(File, AFullDiskFailsTheSaveWithItsMessage) {
  Drawing* d = every_type_drawing(functions);
  FWheadless().clear();
  EXPECT_EQ(DBsave_drawing_file(d, "/dev/full", nullptr), ENOSPC);
  EXPECT_EQ(FWheadless().count(2028), 1);  // "File System is full." once, not again at close
  EXPECT_EQ(FWheadless().events().size(), 1u);
  DBfree_drawing(d);
}

TEST_F(File, AHeaderThatCannotBeWrittenGivesMessage153) {
  Drawing* d = one_point_drawing();
  EIpreview preview;
  preview.has_picture = true;
  preview.picture.assign(4000, 1);  // the block must grow for it
  IOstream s;
  IOopen_memory(&s, nullptr, IOwrite);
  EIset_fail_at(1, true);
  FWheadless().clear();
  EXPECT_NE(DBsave_drawing(d, &s, &preview), 0);
  EIreset_memory_faults();
  EXPECT_EQ(FWheadless().last_id(), 153);
  IOclose(&s);
  IOrelease(&s);
  DBfree_drawing(d);
}

TEST_F(File, FilesThatCannotBeOpenedSayWhy) {
  Drawing* d = one_point_drawing();
  FWheadless().clear();
  EXPECT_EQ(DBsave_drawing_file(d, "/no/such/directory/x.fw", nullptr), ENOENT);
  EXPECT_EQ(FWheadless().last_id(), 30004);
  EXPECT_EQ(DBopen_drawing_file("/no/such/file.fw", nullptr), nullptr);
  EXPECT_EQ(FWheadless().last_text(), "File i/o error -- ENOENT");
  EXPECT_EQ(DBopen_drawing_file("/dev/null", nullptr), nullptr);  // empty
  EXPECT_EQ(FWheadless().last_id(), 98);
  DBfree_drawing(d);
}

TEST_F(File, SystemErrorsHaveTheirMessages) {
  EXPECT_EQ(DBfile_error_message(1), 2001);
  EXPECT_EQ(DBfile_error_message(ENOENT), 30004);
  EXPECT_EQ(DBfile_error_message(EACCES), 2013);
  EXPECT_EQ(DBfile_error_message(ENOSPC), 2028);
  EXPECT_EQ(DBfile_error_message(36), 2036);
  EXPECT_EQ(DBfile_error_message(37), 30005);
  FWheadless().clear();
  DBshow_file_error(EDQUOT);
  EXPECT_EQ(FWheadless().last_text(), "File i/o error -- EDQUOT");
  DBshow_file_error(ENOSPC);
  EXPECT_EQ(FWheadless().last_text(), "File System is full.");
}

TEST_F(File, AFileSavesAndOpensByName) {
  Drawing* d = every_type_drawing(functions);
  std::string path = std::string(::testing::TempDir()) + "fw_dwgfile_" + std::to_string(::getpid()) + ".fw";
  ASSERT_EQ(DBsave_drawing_file(d, path.c_str(), nullptr), 0);
  Drawing* r = DBopen_drawing_file(path.c_str(), nullptr);
  ASSERT_NE(r, nullptr);
  std::string why;
  EXPECT_TRUE(DBcompare_graphs(d, r, &why)) << why;
  // The seed corpus of the fuzzer is made of files like these.
  if (const char* dir = std::getenv("FW_WRITE_CORPUS")) {
    DBsave_drawing_file(d, (std::string(dir) + "/every_type.fw").c_str(), nullptr);
    Drawing* small = one_point_drawing();
    DBsave_drawing_file(small, (std::string(dir) + "/one_point.fw").c_str(), nullptr);
    small->settings.preview_selection = 0;  // keep the picture
    EIpreview preview;
    preview.title = "with a picture";
    preview.has_picture = true;
    preview.picture = {1, 2, 3, 4, 5, 6, 7, 8};
    DBsave_drawing_file(small, (std::string(dir) + "/picture.fw").c_str(), &preview);
    DBfree_drawing(small);
    IOstream s;
    if (IOopen_file(&s, (std::string(dir) + "/every_type_text.fw").c_str(), IOwrite)) {
      EIwrite_file_header(&s, IOtext, DBfile_version_no_picture, nullptr);
      DBwrite_drawing(d, &s, IOtext);
      IOclose(&s);
    }
  }
  std::remove(path.c_str());
  DBfree_drawing(r);
  DBfree_drawing(d);
}

// A record the file cannot hold fails the save as a database problem.
TEST_F(File, AGroupBeyondItsRoomIsNotWritten) {
  Drawing* d = one_point_drawing();
  auto* region = variable<Region>(DBregion, 1);
  region->member_count = 5;  // room for one
  DBadd(d, region);
  IOstream s;
  IOopen_memory(&s, nullptr, IOwrite);
  FWheadless().clear();
  EXPECT_EQ(DBsave_drawing(d, &s, nullptr), -1);
  EXPECT_EQ(FWheadless().count(4032), 1);
  IOclose(&s);
  IOrelease(&s);
  region->member_count = 1;
  DBfree_drawing(d);
}

// Types 39 and 46 have no format: one reachable from a drawing is a
// database problem, and references to it are written as none.
TEST_F(File, ARecordWithoutAFormatIsReportedAndLeftOut) {
  Drawing* d = one_point_drawing();
  auto* relation = DBnew<Logic_constr>(DBlogic_constr);
  d->grelem_set->sixth = relation;
  FWheadless().clear();
  Bytes b = save(d);
  EXPECT_EQ(FWheadless().count(4032), 1);
  EXPECT_EQ(get32(b, kCount), 7u);
  Drawing* r = open(b);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->grelem_set->sixth, nullptr);
  DBfree_drawing(r);
  DBfree_drawing(d);
}

// --- separators ----------------------------------------------------------------------------------

TEST_F(File, EquationTextsAreStoredWithAPoint) {
  EIset_decimal_separator(",");
  Drawing* d = one_point_drawing();
  auto* eq = DBnew<Equation>(DBequation);
  eq->text = DBnew_string("x = 1,5");
  DBadd(d, eq);
  std::string path = std::string(::testing::TempDir()) + "fw_separators_" + std::to_string(::getpid()) + ".fw";
  ASSERT_EQ(DBsave_drawing_file(d, path.c_str(), nullptr), 0);
  EXPECT_STREQ(DBstring_text(eq->text), "x = 1,5");  // converted back after the save
  std::string dump;
  ASSERT_EQ(DBdump_file(path.c_str(), &dump), 0);
  EXPECT_NE(dump.find("text=\"x = 1.5\""), std::string::npos);
  Drawing* r = DBopen_drawing_file(path.c_str(), nullptr);
  ASSERT_NE(r, nullptr);
  auto* back = static_cast<Equation*>(DBfirst_text(r));
  EXPECT_STREQ(DBstring_text(back->text), "x = 1,5");
  std::remove(path.c_str());
  DBfree_drawing(r);
  DBfree_drawing(d);
}

// --- the field table ---------------------------------------------------------------------------
// The field table is the one description of a record type: the dump names
// the fields as it does, and the reader admits in each reference only the
// types it gives.

TEST_F(File, NamesStandAtTheFieldsTheyName) {
  struct Case {
    int type;
    const char* name;
    size_t offset;
  };
  const Case cases[] = {
      {DBchar_pt, "xparam", offsetof(Char_pt, xparam)},
      {DBchar_pt, "attributes", offsetof(Genobj, attributes)},
      {DBdrawing, "settings.preview_selection", offsetof(Drawing, settings.preview_selection)},
      {DBdrawing, "visibility.layer_vis", offsetof(Drawing, visibility.layer_vis)},
      {DBdrawing, "serial_counter", offsetof(Drawing, serial_counter)},
      {DBregion, "hatch_pattern", offsetof(Region, hatch_pattern)},
      {DBinst_block, "saved_transform.7", offsetof(Inst_block, saved_transform[7])},
      {DBinst_block, "box.right", offsetof(Inst_block, box.right)},
      {DBml_sub_stack, "depth", offsetof(ML_sub_stack, depth)},
  };
  for (const Case& c : cases) {
    const DBtype_info& ti = DBtype(c.type);
    int found = -1;
    for (int k = 0; k < ti.field_count; ++k)
      if (ti.fields[k].name && std::string(ti.fields[k].name) == c.name) found = k;
    ASSERT_GE(found, 0) << c.name;
    EXPECT_EQ(ti.fields[found].offset, c.offset) << c.name;
  }
  EXPECT_EQ(DBtype(DBchar_pt).fields[12].name, nullptr);  // a spare has no name
  // Header and references: a Char pt's xparam (field 10) holds a Param, the
  // header's attributes an Attribute, the header link anything.
  EXPECT_EQ(DBtype(DBchar_pt).fields[10].targets, DBtype_bit(DBparam));
  EXPECT_EQ(DBtype(DBchar_pt).fields[6].targets, DBtype_bit(DBattribute));
  EXPECT_EQ(DBtype(DBchar_pt).fields[5].targets, DBany_type);
  EXPECT_EQ(DBtype(DBdrawing).fields[14].targets, DBtype_bit(DBparam));  // the params chain
}

// The names a dump line gives its fields, with the index of a group
// element dropped: "3 Char pt type=1 ... xparam=#6 ..." gives type ... xparam.
std::vector<std::string> dumped_names(const std::string& line, int type) {
  std::vector<std::string> names;
  size_t at = line.find(' ') + 1 + std::strlen(DBdebug_name(type));
  while (at < line.size()) {
    EXPECT_EQ(line[at], ' ') << line;
    size_t eq = line.find('=', at);
    std::string name = line.substr(at + 1, eq - at - 1);
    names.push_back(name.substr(0, name.find('[')));
    at = eq + 1;
    if (line[at] == '"') {  // a quoted text, with its escapes
      for (++at; line[at] != '"'; ++at)
        if (line[at] == '\\') ++at;
      ++at;
    }
    at = line.find(' ', at);
    if (at == std::string::npos) break;
  }
  return names;
}

TEST_F(File, TheDumpNamesEveryFieldAsTheTableDoes) {
  Drawing* d = every_type_drawing(functions);
  std::string path = std::string(::testing::TempDir()) + "fw_dump_names_" + std::to_string(::getpid()) + ".fw";
  ASSERT_EQ(DBsave_drawing_file(d, path.c_str(), nullptr), 0);
  std::string dump;
  ASSERT_EQ(DBdump_file(path.c_str(), &dump), 0);
  std::remove(path.c_str());
  uint64_t seen = 0;
  size_t begin = dump.find('\n') + 1;  // after the header line
  while (begin < dump.size()) {
    size_t end = dump.find('\n', begin);
    const std::string line = dump.substr(begin, end - begin);
    begin = end + 1;
    const int type = std::atoi(line.c_str() + line.find(" type=") + 6);
    SCOPED_TRACE(line);
    const DBtype_info& ti = DBtype(type);
    ASSERT_NE(ti.fields, nullptr);
    seen |= DBtype_bit(type);
    // The fixed fields once each, the group's fields once per element.
    std::vector<std::string> names = dumped_names(line, type);
    size_t n = 0;
    auto expect_field = [&](const DBfield& f) {
      ASSERT_LT(n, names.size());
      if (f.name) EXPECT_EQ(names[n], f.name);
      else EXPECT_EQ(names[n][0], 'f');  // a spare shows its offset
      ++n;
    };
    int k = 0;
    while (k < ti.field_count && !ti.fields[k].in_group) expect_field(ti.fields[k++]);
    const int group = k;
    while (k < ti.field_count) ++k;
    while (n < names.size() && group < ti.field_count)
      for (int g = group; g < k; ++g) expect_field(ti.fields[g]);
    EXPECT_EQ(n, names.size());
  }
  EXPECT_EQ(seen, types_reached(d));
  DBfree_drawing(d);
}

// Each reference that the table restricts, pointed at a record of a type it
// does not admit: the file that holds it is corrupt.
TEST_F(File, TheReaderAdmitsInEachReferenceTheTypesTheTableGives) {
  Drawing* d = every_type_drawing(functions);
  std::vector<Genobj*> records;
  DBsweep(d, [&](Genobj* r) { records.push_back(r); });
  const long live = DBlive_count();
  int tried = 0;
  for (int t = 1; t < DBtype_count; ++t) {
    const DBtype_info& ti = DBtype(t);
    auto holder = std::find_if(records.begin(), records.end(), [&](Genobj* r) { return r->type == t; });
    if (!ti.fields || holder == records.end()) continue;
    for (int k = 0; k < ti.field_count; ++k) {
      const DBfield& f = ti.fields[k];
      if (!DBis_ref_letter(f.letter) || f.letter == 'l' || f.letter == 'Z' || f.targets == DBany_type) continue;
      auto stranger = std::find_if(records.begin(), records.end(),
                                   [&](Genobj* r) { return !(f.targets & DBtype_bit(r->type)); });
      ASSERT_NE(stranger, records.end());
      SCOPED_TRACE(std::string(ti.debug_name) + "." + (f.name ? f.name : "?") + " = a " +
                   DBdebug_name((*stranger)->type));
      char* at = reinterpret_cast<char*>(*holder) + (f.in_group ? DBtype(t).var_offset : 0) + f.offset;
      if (f.in_group && DBgroup_capacity(*holder) == 0) continue;
      Genobj* old;
      std::memcpy(&old, at, sizeof old);
      std::memcpy(at, &*stranger, sizeof(Genobj*));
      Bytes b = save(d);
      std::memcpy(at, &old, sizeof old);
      FWheadless().clear();
      EXPECT_EQ(open(b), nullptr);
      EXPECT_EQ(FWheadless().last_id(), 2050);
      EXPECT_EQ(DBlive_count(), live);
      ++tried;
    }
  }
  EXPECT_GT(tried, 50);
  DBfree_drawing(d);
}

}  // namespace
