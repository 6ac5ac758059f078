// The equation parser and the trees built from a parse.
//
// The parse is in two passes. The grammar below reads the tokens into a
// syntax tree of our own (no database record is made, so a syntax error
// leaves nothing behind); then the trees of the drawing are built from it:
// names become labels, numbers permanent constants, calls built-in or
// expanded user functions. Each grammar function opens with its rule.
//
// Precedence and associativity: unary minus and plus bind tightest (-2^2 is
// (-2)^2), then '^' (left: 2^3^2 is (2^3)^2), then * and /, then + and -;
// relations do not chain; in conditions not binds tighter than and, and
// than or; else belongs to the nearest if. An expression without a relation
// is no equation.
//
// Nesting is counted as the parser's stack would hold it; past 150 entries
// the parse stops ("yacc stack overflow"), so the machine stack never
// follows the input. The second pass walks the syntax tree with a stack of
// its own (a sum of thousands of terms is a tree that deep).
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "DB/SOLVE/expr.h"
#include "DB/SOLVE/params.h"
#include "DB/SOLVE/symbols.h"
#include "DB/TEXTELEM/eq_internal.h"
#include "DB/genobj.h"
#include "DB/string_record.h"
#include "EI/ei.h"
#include "EI/separators.h"

namespace {

// --- the syntax tree -------------------------------------------------------------------------

// What a node stands for, so that the grammar can tell where it may stand.
enum Kind : int {
  k_expr,      // arithmetic
  k_equal,     // expr = expr: a constraint and a condition
  k_inequal,   // expr > < >= <= expr: a constraint and a condition
  k_unequal,   // expr != expr: a condition only
  k_condition, // and, or, not
  k_if,        // if ... then ... [else ...]: a constraint only
  k_other,     // a definition or a warning: the whole statement
};

enum Op : int {
  op_number,
  op_name,
  op_call,
  op_negate,
  op_binary,    // + - * / ^ (in `sym`)
  op_relation,  // = > < ge le (in `sym`: '=', '>', '<', DBeqtok_ge, DBeqtok_le)
  op_unequal,
  op_and,
  op_or,
  op_not,
  op_if,
  op_warn,      // text "warn" or "beep"; kids: condition [, message text]
  op_define,    // text: the name; kids: the body; formals in `formals`
};

struct Ast_node {
  Op op = op_number;
  Kind kind = k_expr;
  int sym = 0;
  long pos = 0;
  double value = 0;
  std::string text;
  std::vector<int> kids;  // -1 for a missing else
  std::vector<std::string> formals;
  std::vector<long> formal_pos;
};

bool is_condition(Kind k) { return k == k_equal || k == k_inequal || k == k_unequal || k == k_condition; }
bool is_constraint(Kind k) { return k == k_equal || k == k_inequal || k == k_if; }

// --- the grammar -------------------------------------------------------------------------------

struct Syntax_error {};

class Parser {
 public:
  Parser(const char* text, long length) { EQlex_start(&lx_, text, length); }

  std::vector<Ast_node> nodes;
  long error_pos = 0;
  int reason = 0;
  int message = DBeqmsg_cannot_understand;

  // Returns the root node, or -1 with the error's position and reason.
  int parse() {
    try {
      advance();
      return statement();
    } catch (const Syntax_error&) {
      return -1;
    } catch (const std::bad_alloc&) {
      message = DBeqmsg_no_memory;
      reason = 0;
      return -1;
    }
  }

 private:
  EQlexer lx_;
  DBeq_token tok_;
  int depth_ = 1;  // the parser's stack holds its start state

  // Nesting as the parser's stack would count it.
  struct Nest {
    Parser* p;
    int n;
    Nest(Parser* parser, int entries) : p(parser), n(entries) {
      p->depth_ += n;
      if (p->depth_ > DBeq_stack_limit) p->fail(DBeqmsg_stack_overflow);
    }
    ~Nest() { p->depth_ -= n; }
  };

  [[noreturn]] void fail(int why, long pos = -1) {
    error_pos = pos >= 0 ? pos : tok_.position;
    reason = why;
    throw Syntax_error{};
  }
  void advance() {
    tok_ = EQlex_next(&lx_);
    if (tok_.error) fail(DBeqmsg_syntax_error);
  }
  void expect(int code) {
    if (tok_.code != code) fail(DBeqmsg_syntax_error);
    advance();
  }
  int add(Ast_node n) {
    nodes.push_back(std::move(n));
    return static_cast<int>(nodes.size()) - 1;
  }
  Kind kind(int n) const { return nodes[static_cast<size_t>(n)].kind; }
  long pos(int n) const { return nodes[static_cast<size_t>(n)].pos; }
  void need(int n, bool ok) {
    if (!ok) fail(DBeqmsg_syntax_error, pos(n));
  }

  // statement -> definition | warning | constraint
  int statement() {
    int root;
    if (tok_.code == DBeqtok_define) root = definition();
    else if (tok_.code == DBeqtok_warn_or_beep) root = warning();
    else root = constraint();
    if (tok_.code != DBeqtok_end) fail(DBeqmsg_syntax_error);
    // An expression without a relation is no equation.
    if (kind(root) == k_expr) fail(DBeqmsg_syntax_error);
    return root;
  }

  // definition -> DEFINE NAME '(' formals ')' ':=' expr
  // formals    -> (empty) | NAME | formals SEPARATOR NAME
  int definition() {
    Ast_node n;
    n.op = op_define;
    n.kind = k_other;
    n.pos = tok_.position;
    expect(DBeqtok_define);
    if (tok_.code != DBeqtok_name) fail(DBeqmsg_syntax_error);
    n.text = tok_.text;
    n.sym = static_cast<int>(tok_.position);
    advance();
    expect('(');
    if (tok_.code == DBeqtok_name) {
      for (;;) {
        n.formals.push_back(tok_.text);
        n.formal_pos.push_back(tok_.position);
        advance();
        if (tok_.code != DBeqtok_separator) break;
        advance();
        if (tok_.code != DBeqtok_name) fail(DBeqmsg_syntax_error);
      }
    }
    expect(')');
    expect('=');  // ":=" reads as '='
    Nest nest(this, 6);
    int body = expr(false);
    n.kids.push_back(body);
    return add(std::move(n));
  }

  // warning -> WARN_OR_BEEP '(' condition ')'
  //          | WARN_OR_BEEP '(' condition SEPARATOR NAME ')'
  int warning() {
    Ast_node n;
    n.op = op_warn;
    n.kind = k_other;
    n.pos = tok_.position;
    n.text = tok_.text;
    advance();
    expect('(');
    Nest nest(this, 2);
    int c = any(false);
    need(c, is_condition(kind(c)));
    n.kids.push_back(c);
    if (tok_.code == DBeqtok_separator) {
      advance();
      if (tok_.code != DBeqtok_name) fail(DBeqmsg_syntax_error);
      Ast_node text;
      text.op = op_name;
      text.kind = k_other;
      text.pos = tok_.position;
      text.text = tok_.text;
      advance();
      n.kids.push_back(add(std::move(text)));
    }
    expect(')');
    return add(std::move(n));
  }

  // constraint -> '(' constraint ')' | conditional | relation
  int constraint() {
    int c = any(true);
    need(c, is_constraint(kind(c)) || kind(c) == k_expr);  // a bare expression is refused by the caller
    return c;
  }

  // condition -> relation | '(' condition ')' | condition AND condition
  //            | condition OR condition | NOT condition | expr != expr
  // (one function for conditions, constraints and a parenthesised
  // expression: what a '(' opens is known only at its ')')
  // any -> conjunction { OR conjunction }
  int any(bool if_allowed) {
    int left = conjunction(if_allowed);
    while (tok_.code == DBeqtok_or) {
      const long at = tok_.position;
      need(left, is_condition(kind(left)));
      advance();
      Nest nest(this, 2);
      int right = conjunction(false);
      need(right, is_condition(kind(right)));
      left = logic(op_or, at, {left, right});
    }
    return left;
  }

  // conjunction -> negation { AND negation }
  int conjunction(bool if_allowed) {
    int left = negation(if_allowed);
    while (tok_.code == DBeqtok_and) {
      const long at = tok_.position;
      need(left, is_condition(kind(left)));
      advance();
      Nest nest(this, 2);
      int right = negation(false);
      need(right, is_condition(kind(right)));
      left = logic(op_and, at, {left, right});
    }
    return left;
  }

  // negation -> NOT negation | relation
  int negation(bool if_allowed) {
    if (tok_.code != DBeqtok_not) return relation(if_allowed);
    const long at = tok_.position;
    advance();
    Nest nest(this, 1);
    int c = negation(false);
    need(c, is_condition(kind(c)));
    return logic(op_not, at, {c});
  }

  int logic(Op op, long at, std::vector<int> kids) {
    Ast_node n;
    n.op = op;
    n.kind = k_condition;
    n.pos = at;
    n.kids = std::move(kids);
    return add(std::move(n));
  }

  // conditional -> IF condition THEN constraint [ELSE constraint]
  // relation    -> expr ('=' | '>' | '<' | GE | LE) expr | expr NE expr | expr
  int relation(bool if_allowed) {
    if (tok_.code == DBeqtok_if) {
      if (!if_allowed) fail(DBeqmsg_syntax_error);
      return conditional();
    }
    int left = expr(true);
    const int t = tok_.code;
    const bool rel = t == '=' || t == '>' || t == '<' || t == DBeqtok_ge || t == DBeqtok_le || t == DBeqtok_ne;
    if (!rel) return left;
    const long at = tok_.position;
    // A parenthesised relation or condition is no operand: relations do not chain.
    if (kind(left) != k_expr) fail(DBeqmsg_syntax_error);
    advance();
    Nest nest(this, 2);
    int right = expr(false);
    Ast_node n;
    n.pos = at;
    n.kids = {left, right};
    if (t == DBeqtok_ne) {
      n.op = op_unequal;
      n.kind = k_unequal;
    } else {
      n.op = op_relation;
      n.sym = t;
      n.kind = t == '=' ? k_equal : k_inequal;
    }
    return add(std::move(n));
  }

  int conditional() {
    Ast_node n;
    n.op = op_if;
    n.kind = k_if;
    n.pos = tok_.position;
    advance();
    Nest nest(this, 2);
    int c = any(false);
    need(c, is_condition(kind(c)));
    expect(DBeqtok_then);
    Nest nest_then(this, 2);
    int yes = any(true);
    need(yes, is_constraint(kind(yes)));
    int no = -1;
    if (tok_.code == DBeqtok_else) {  // to the nearest if: this one
      advance();
      Nest nest_else(this, 2);
      no = any(true);
      need(no, is_constraint(kind(no)));
    }
    n.kids = {c, yes, no};
    return add(std::move(n));
  }

  // expr -> expr '+' expr | expr '-' expr | term
  // (`open`: the first operand may be a parenthesised condition or
  // constraint, which then takes no operator)
  int expr(bool open) {
    int left = term(open);
    while (tok_.code == '+' || tok_.code == '-') left = binary(left, &Parser::term);
    return left;
  }

  // term -> term '*' power | term '/' power | power
  int term(bool open) {
    int left = power(open);
    while (tok_.code == '*' || tok_.code == '/') left = binary(left, &Parser::power);
    return left;
  }

  // power -> power '^' unary | unary
  int power(bool open) {
    int left = unary(open);
    while (tok_.code == '^') left = binary(left, &Parser::unary);
    return left;
  }

  int binary(int left, int (Parser::*operand)(bool)) {
    const int op = tok_.code;
    const long at = tok_.position;
    if (kind(left) != k_expr) fail(DBeqmsg_syntax_error);
    advance();
    Nest nest(this, 2);
    int right = (this->*operand)(false);
    Ast_node n;
    n.op = op_binary;
    n.sym = op;
    n.pos = at;
    n.kids = {left, right};
    return add(std::move(n));
  }

  // unary -> '-' unary | '+' unary | primary
  int unary(bool open) {
    if (tok_.code != '-' && tok_.code != '+') return primary(open);
    const bool minus = tok_.code == '-';
    const long at = tok_.position;
    advance();
    Nest nest(this, 1);
    int operand = unary(false);
    if (!minus) return operand;
    Ast_node& o = nodes[static_cast<size_t>(operand)];
    if (o.op == op_number) {
      // A constant operand folds into a new constant.
      o.value = -o.value;
      o.pos = at;
      return operand;
    }
    Ast_node n;
    n.op = op_negate;
    n.pos = at;
    n.kids = {operand};
    return add(std::move(n));
  }

  // primary   -> '(' expr ')' | NAME '(' arguments ')' | NAME | NUMBER
  // arguments -> (empty) | expr | arguments SEPARATOR expr
  int primary(bool open) {
    Ast_node n;
    n.pos = tok_.position;
    switch (tok_.code) {
      case '(': {
        advance();
        Nest nest(this, 1);
        int inner = open ? any(true) : expr(false);
        nodes[static_cast<size_t>(inner)].pos = n.pos;
        expect(')');
        return inner;
      }
      case DBeqtok_number:
        n.op = op_number;
        n.value = number_value(tok_.text);
        advance();
        return add(std::move(n));
      case DBeqtok_name:
        n.text = tok_.text;
        advance();
        if (tok_.code != '(') {
          n.op = op_name;
          return add(std::move(n));
        }
        n.op = op_call;
        advance();
        {
          Nest nest(this, 2);
          if (tok_.code != ')') {
            for (;;) {
              n.kids.push_back(expr(false));
              if (tok_.code != DBeqtok_separator) break;
              advance();
            }
          }
        }
        expect(')');
        return add(std::move(n));
      default:
        fail(DBeqmsg_syntax_error);
    }
  }

  // Digits with the user's decimal separator.
  double number_value(const std::string& text) const {
    std::string s;
    for (size_t i = 0; i < text.size();) {
      if (!lx_.decimal.empty() && text.compare(i, lx_.decimal.size(), lx_.decimal) == 0) {
        s += '.';
        i += lx_.decimal.size();
      } else {
        s += text[i++];
      }
    }
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
  }
};

// --- building the trees ------------------------------------------------------------------------

// What the build made, so that a failure takes it all away again.
struct Made {
  Genobj* var_head = nullptr;    // the variables table before the parse
  Genobj* param_head = nullptr;  // the parameter list before the parse
  std::vector<Genobj*> trees;    // built sub-trees not yet in a bigger one
};

class Builder {
 public:
  Builder(const std::vector<Ast_node>& nodes, Drawing* d, Symbol* replacing)
      : nodes_(nodes), d_(d), replacing_(replacing) {}

  int message = 0;
  long error_pos = 0;
  int reason = 0;
  Symbol* function = nullptr;  // a definition's new symbol

  // The tree of the statement at `root`, or none with the error.
  Genobj* build(int root) {
    const Ast_node& n = nodes_[static_cast<size_t>(root)];
    if (n.op == op_define) return define(n);
    if (n.op == op_warn) return warn(n);
    return tree(root);
  }

  // Every built node not in the result: freed after a failure.
  std::vector<Genobj*> leftovers;

  void free_leftovers() {
    std::unordered_set<const Genobj*> freed;
    for (Genobj* t : leftovers)
      if (t && t->type == DBexpression && freed.insert(t).second) DBfree_expression(t);
    leftovers.clear();
  }

 private:
  const std::vector<Ast_node>& nodes_;
  Drawing* d_;
  Symbol* replacing_;

  Genobj* fail(int msg, long pos, int why = 0) {
    if (!message) {
      message = msg;
      error_pos = pos;
      reason = why;
    }
    return nullptr;
  }

  Expression* apply(Function* f, std::initializer_list<Genobj*> args) {
    Expression* e = f ? DBnew_expression(f) : nullptr;
    if (!e) return nullptr;
    int i = 0;
    for (Genobj* a : args)
      if (i < e->arg_count) e->args()[i++] = a;
    return e;
  }
  Expression* apply_code(int code, std::initializer_list<Genobj*> args) {
    return apply(DBfunction_by_code(code), args);
  }

  // A relation's residual; for '=' a division on either side is first
  // multiplied out: a / b = c becomes c * b = a.
  Genobj* relation(int sym, Genobj* l, Genobj* r) {
    switch (sym) {
      case '=': {
        Function* div = DBfunction_by_code('/');
        if (DBexpression_function(l) == div) {
          auto* q = static_cast<Expression*>(l);
          Genobj* a = q->args()[0];
          Genobj* b = q->args()[1];
          q->args()[0] = r;  // the division node becomes c * b
          q->args()[1] = b;
          q->function = DBfunction_by_code('*');
          l = q;
          r = a;
        } else if (DBexpression_function(r) == div) {
          auto* q = static_cast<Expression*>(r);
          Genobj* a = q->args()[0];
          Genobj* b = q->args()[1];
          q->args()[0] = l;
          q->args()[1] = b;
          q->function = DBfunction_by_code('*');
          l = q;
          r = a;
        }
        return apply_code('-', {l, r});
      }
      case '>': return apply_code('>', {l, r});
      case '<': return apply_code('<', {l, r});
      case DBeqtok_ge: return apply_code('.', {l, r});
      case DBeqtok_le: return apply_code(',', {l, r});
      default: return nullptr;
    }
  }

  Genobj* variable(const Ast_node& n) {
    int msg = 0, dde = -1;
    Param* p = DBequation_variable(n.text.c_str(), d_, &msg, &dde);
    // A link that could not be requested leaves the name at its start
    // value; while links with other programs are not available that is
    // every request, and no error.
    if (!p && !msg && DBis_valid_name(n.text.c_str())) msg = DBeqmsg_no_memory;  // a valid name not made
    if (!p) return fail(msg ? msg : DBeqmsg_cannot_understand, n.pos);
    return p;
  }

  Genobj* call(const Ast_node& n, std::vector<Genobj*>& args) {
    const std::string name = EQlower(n.text);
    if (!DBis_valid_name(name.c_str()) || DBis_remote_name(name.c_str()))
      return fail(DBeqmsg_cannot_understand, n.pos, DBeqmsg_syntax_error);
    if (Symbol* user = DBlookup_user_function(name.c_str(), d_)) {
      int msg = 0;
      Genobj* e = DBexpand_function(user, args, &msg);
      if (!e) return fail(msg ? msg : DBeqmsg_no_memory, n.pos);
      // Arguments the body does not use are not kept.
      std::unordered_set<const Genobj*> used;
      std::vector<Genobj*> todo{e};
      while (!todo.empty()) {
        Genobj* g = todo.back();
        todo.pop_back();
        if (!g || !used.insert(g).second || g->type != DBexpression) continue;
        auto* x = static_cast<Expression*>(g);
        for (int i = 0; i < x->arg_count; ++i) todo.push_back(x->args()[i]);
      }
      for (Genobj* a : args)
        if (!used.count(a)) leftovers.push_back(a);
      return e;
    }
    Function* f = DBlookup_function(name.c_str());
    // The spline functions take a spline, which no equation can name.
    if (!f || name.rfind("spline_", 0) == 0) return fail(DBeqmsg_no_such_function, n.pos);
    if (static_cast<size_t>(f->arity) != args.size()) return fail(DBeqmsg_cannot_understand, n.pos, DBeqmsg_syntax_error);
    Expression* e = DBnew_expression(f);
    if (!e) return fail(DBeqmsg_no_memory, n.pos);
    for (size_t i = 0; i < args.size(); ++i) e->args()[i] = args[i];
    return e;
  }

  // The tree of a node, walked with a stack of our own: each node is built
  // after its children.
  Genobj* tree(int root) {
    std::vector<Genobj*> built(nodes_.size(), nullptr);
    struct Item {
      int node;
      bool expanded;
    };
    std::vector<Item> stack{{root, false}};
    while (!stack.empty()) {
      Item it = stack.back();
      stack.pop_back();
      const Ast_node& n = nodes_[static_cast<size_t>(it.node)];
      if (!it.expanded) {
        stack.push_back({it.node, true});
        for (auto k = n.kids.rbegin(); k != n.kids.rend(); ++k)
          if (*k >= 0) stack.push_back({*k, false});
        continue;
      }
      auto kid = [&](size_t i) -> Genobj* {
        return i < n.kids.size() && n.kids[i] >= 0 ? built[static_cast<size_t>(n.kids[i])] : nullptr;
      };
      Genobj* g = nullptr;
      switch (n.op) {
        case op_number:
          g = DBnew_literal(n.value, d_);
          if (!g) fail(DBeqmsg_no_memory, n.pos);
          break;
        case op_name: g = variable(n); break;
        case op_call: {
          std::vector<Genobj*> args;
          for (size_t i = 0; i < n.kids.size(); ++i) args.push_back(kid(i));
          g = call(n, args);
          break;
        }
        case op_negate: g = apply_code('N', {kid(0)}); break;
        case op_binary: g = apply_code(n.sym, {kid(0), kid(1)}); break;
        case op_relation: g = relation(n.sym, kid(0), kid(1)); break;
        case op_unequal: {
          Genobj* eq = apply_code('=', {kid(0), kid(1)});
          g = eq ? apply_code('!', {eq}) : nullptr;
          if (eq && !g) leftovers.push_back(eq);
          break;
        }
        case op_and: g = apply_code('&', {kid(0), kid(1)}); break;
        case op_or: g = apply_code('@', {kid(0), kid(1)}); break;
        case op_not: g = apply_code('!', {kid(0)}); break;
        case op_if: g = apply(DBlookup_function("if"), {kid(0), kid(1), kid(2)}); break;
        default: break;
      }
      if (!g) {
        fail(DBeqmsg_no_memory, n.pos);
        // What was built so far goes (the children of this node too).
        for (Genobj* b : built)
          if (b) leftovers.push_back(b);
        return nullptr;
      }
      built[static_cast<size_t>(it.node)] = g;
      // The children now belong to g.
      for (int k : n.kids)
        if (k >= 0) built[static_cast<size_t>(k)] = nullptr;
    }
    Genobj* out = built[static_cast<size_t>(root)];
    return out;
  }

  // warning -> warn-or-beep ( condition [, text] )
  Genobj* warn(const Ast_node& n) {
    const bool is_warn = n.text == "warn";
    Function* f = DBlookup_function(EIstring(is_warn ? 4059 : 4060));
    if (!f) return fail(DBeqmsg_no_such_function, n.pos);
    if (!is_warn && n.kids.size() > 1) return fail(DBeqmsg_cannot_understand, nodes_[static_cast<size_t>(n.kids[1])].pos, DBeqmsg_syntax_error);
    Genobj* condition = tree(n.kids[0]);
    if (!condition) return nullptr;
    Expression* e = DBnew_expression(f);
    if (!e) {
      leftovers.push_back(condition);
      return fail(DBeqmsg_no_memory, n.pos);
    }
    e->args()[0] = condition;
    if (is_warn && e->arg_count > 1) {
      String* text = nullptr;
      if (n.kids.size() > 1) {
        text = DBnew_string(nodes_[static_cast<size_t>(n.kids[1])].text.c_str());
        if (!text) {
          leftovers.push_back(e);
          return fail(DBeqmsg_no_memory, n.pos);
        }
      }
      e->args()[1] = text;
    }
    return e;
  }

  // definition -> define name ( formals ) := expr
  Genobj* define(const Ast_node& n) {
    std::vector<Param*> formals;
    for (size_t i = 0; i < n.formals.size(); ++i) {
      const std::string& f = n.formals[i];
      if (!DBis_valid_name(f.c_str()) || DBis_remote_name(f.c_str()) || DBname_too_long(f.c_str())) {
        DBremove_formal_parameters(d_, 1);
        return fail(DBname_too_long(f.c_str()) ? DBeqmsg_variable_name_too_long : DBeqmsg_cannot_understand,
                    n.formal_pos[i]);
      }
      Symbol* s = DBdefine_formal_parameter(f.c_str(), static_cast<int>(i), d_);
      if (!s) {
        DBremove_formal_parameters(d_, 1);
        return fail(DBeqmsg_no_memory, n.formal_pos[i]);
      }
      formals.push_back(static_cast<Param*>(s->value));
    }
    Genobj* body = tree(n.kids[0]);
    if (!body) {
      // The trees go before the formal parameters they refer to.
      free_leftovers();
      DBremove_formal_parameters(d_, 1);
      return nullptr;
    }
    int msg = 0;
    function = DBdefine_function(n.text.c_str(), formals, body, d_, &msg, replacing_);
    if (!function) {
      leftovers.push_back(body);
      free_leftovers();
      DBremove_formal_parameters(d_, 1);
      return fail(msg ? msg : DBeqmsg_no_memory, n.sym);
    }
    // The formal names go; their parameters stay in the body.
    DBremove_formal_parameters(d_, 0);
    return function;
  }
};

// Frees what a failed parse made: the trees left over, the names and the
// numbers. Parameters that a tree refers to are on the parameter list, so
// the trees go first and the parameters after them.
void undo_parse(Drawing* d, const Made& made, std::vector<Genobj*>& trees) {
  std::unordered_set<const Genobj*> freed;
  for (Genobj* t : trees) {
    if (!t || t->type != DBexpression || freed.count(t)) continue;
    freed.insert(t);
    DBfree_expression(t);
  }
  DBdiscard_symbols_since(d, made.var_head);
  // Numbers and formal parameters nothing names: pushed since the start.
  std::vector<Genobj*> fresh;
  for (Genobj* p = d->params; p && p != made.param_head; p = p->next) fresh.push_back(p);
  d->params = made.param_head;
  for (Genobj* p : fresh) {
    p->next = nullptr;
    DBfree_genobj(p);
  }
}

}  // namespace

bool DBequation_is_definition(const char* text) {
  if (!text) return false;
  if (std::strstr(text, ":=")) return true;
  const char* s = text;
  while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r') ++s;
  const std::string word = EQlower(EIstring(4061));
  const std::string start = EQlower(std::string(s, strnlen(s, word.size())));
  const char after = std::strlen(s) > word.size() ? s[word.size()] : '\0';
  return !word.empty() && start == word && (after == ' ' || after == '\t' || after == '\n' || after == '\r');
}

int DBparse_equation(const char* text, int mode, Drawing* d, DBequation_parse* out, Symbol* replacing) {
  (void)mode;  // pasting and re-parsing read the text alike
  DBequation_parse none;
  if (!out) out = &none;
  *out = DBequation_parse{};
  if (!FW_ASSERT(d != nullptr)) return out->message = DBeqmsg_cannot_understand;
  if (!text) text = "";
  const long length = static_cast<long>(strnlen(text, static_cast<size_t>(DBeq_max_text) + 1));
  if (length > DBeq_max_text) {
    out->position = DBeq_max_text;
    out->reason = DBeqmsg_syntax_error;
    return out->message = DBeqmsg_cannot_understand;
  }

  std::vector<Ast_node> nodes;
  int root = -1;
  {
    Parser p(text, length);
    root = p.parse();
    if (root < 0) {
      out->position = p.error_pos;
      out->reason = p.reason;
      return out->message = p.message;
    }
    nodes = std::move(p.nodes);
  }

  Made made;
  made.var_head = d->variables;
  made.param_head = d->params;
  Builder b(nodes, d, replacing);
  Genobj* result = b.build(root);
  if (!result) {
    undo_parse(d, made, b.leftovers);
    out->position = b.error_pos;
    out->reason = b.reason;
    return out->message = b.message ? b.message : DBeqmsg_no_memory;
  }
  for (Genobj* t : b.leftovers)
    if (t && t->type == DBexpression) DBfree_expression(t);
  out->result = result;
  out->definition = b.function != nullptr;
  return 0;
}
