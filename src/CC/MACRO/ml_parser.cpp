// The macro language's parser: one top-level item at a time, emitting code
// for the stack machine as it goes (each operand's code before its
// operator, so the code is in postfix order).
//
// Hand-written from the grammar; each function opens with the productions it
// reads. Precedence, lowest first: || ; && ; | ; & ; == != ; < <= > >= ;
// << >> ; + - ; * / ; the unary - ! ~ ; ^. Every binary operator is
// left-associative, ^ included; a unary operator takes the ^ expression
// after it; an assignment is an expression and nests to the right.
//
// The parser never reads past the end of line that ends an item, because
// running the item may change how the rest is read (definitions, read(),
// the statement terminator). Nesting deeper than 150 constructs is refused
// ("yacc stack overflow"), so that no input can exhaust the program's stack.
#include <cstring>

#include "CC/MACRO/ml_internal.h"

bool MLin_definition = false;

namespace {

struct Tok {
  int kind;
  MLsymbol* sym;
  long arg;
  int line;
};

Tok g_queue[2];
int g_queued = 0;
int g_depth = 0;
constexpr int depth_limit = 150;

Tok& peek(int k = 0) {
  while (g_queued <= k) {
    int kind = MLlex();
    g_queue[g_queued++] = Tok{kind, MLlex_symbol, MLlex_arg, MLitem_line};
  }
  MLitem_line = g_queue[0].line;
  return g_queue[k];
}

Tok consume() {
  Tok t = peek();
  g_queue[0] = g_queue[1];
  --g_queued;
  return t;
}

[[noreturn]] void syntax_error() {
  MLitem_line = peek().line;
  MLfatal(MLmsg_syntax_error);
}

void expect(int kind) {
  if (peek().kind != kind) syntax_error();
  consume();
}

bool accept(int kind) {
  if (peek().kind != kind) return false;
  consume();
  return true;
}

struct Nesting {
  Nesting() {
    if (++g_depth > depth_limit) MLfatal(MLmsg_parser_overflow);
  }
  ~Nesting() { --g_depth; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;
};

int emit(MLop op) { return MLcode(MLw(op)); }
void emit_symbol(MLsymbol* s) { MLcode(MLw_symbol(s)); }
void emit_count(long n) { MLcode(MLw(static_cast<uintptr_t>(n))); }

bool starts_expression(const Tok& t) {
  switch (t.kind) {
    case MLtok_number: case MLtok_string: case MLtok_name: case MLtok_arg: case MLtok_funcname:
    case MLtok_read: case MLtok_mathfn: case MLtok_int: case '(': case '-': case MLtok_not:
    case MLtok_bitnot:
      return true;
    default: return MLis_command(t.kind);
  }
}

void expr();
void statement();
void binary(int min_level);

// Binary operators: precedence level (0: none) and instruction.
int precedence(int kind) {
  switch (kind) {
    case MLtok_or: return 1;
    case MLtok_and: return 2;
    case MLtok_bitor: return 3;
    case MLtok_bitand: return 4;
    case MLtok_eq: case MLtok_ne: return 5;
    case MLtok_gt: case MLtok_ge: case MLtok_lt: case MLtok_le: return 6;
    case MLtok_shl: case MLtok_shr: return 7;
    case '+': case '-': return 8;
    case '*': case '/': return 9;
    case '^': return 11;
    default: return 0;
  }
}
constexpr int unary_level = 10;

MLop binary_op(int kind) {
  switch (kind) {
    case MLtok_or: return MLop_logical_or;
    case MLtok_and: return MLop_logical_and;
    case MLtok_bitor: return MLop_bit_or;
    case MLtok_bitand: return MLop_bit_and;
    case MLtok_eq: return MLop_equal;
    case MLtok_ne: return MLop_not_equal;
    case MLtok_gt: return MLop_greater;
    case MLtok_ge: return MLop_greater_equal;
    case MLtok_lt: return MLop_less;
    case MLtok_le: return MLop_less_equal;
    case MLtok_shl: return MLop_shift_left;
    case MLtok_shr: return MLop_shift_right;
    case '+': return MLop_add;
    case '-': return MLop_subtract;
    case '*': return MLop_multiply;
    case '/': return MLop_divide;
    default: return MLop_power;
  }
}

// arguments -> (empty) | e | arguments ',' e
long arguments() {
  if (peek().kind == ')') return 0;
  long n = 0;
  do {
    expr();
    ++n;
  } while (accept(','));
  return n;
}

// primary -> NUMBER | STRING | '(' e ')'
//          | NAME | NAME '=' e | NAME '[' e ']' | NAME '[' e ']' '=' e
//          | ARG | ARG '=' e
//          | FUNCNAME mark '(' arguments ')' | 'read' '(' NAME ')'
//          | MATHFN '(' e ')' | COMMANDk '(' e, ..., e ')'
void primary() {
  Tok t = peek();
  switch (t.kind) {
    case MLtok_number:
      consume();
      emit(MLop_push_number);
      emit_symbol(t.sym);
      return;
    case MLtok_string:
      consume();
      emit(MLop_push_string);
      emit_symbol(t.sym);
      return;
    case '(':
      consume();
      expr();
      expect(')');
      return;
    case MLtok_name:
      consume();
      if (accept('=')) {
        expr();
        emit(MLop_push_symbol);
        emit_symbol(t.sym);
        emit(MLop_assign);
      } else if (accept('[')) {
        expr();
        expect(']');
        if (accept('=')) {
          expr();
          emit(MLop_push_symbol);
          emit_symbol(t.sym);
          emit(MLop_assign_element);
        } else {
          emit(MLop_push_element);
          emit_symbol(t.sym);
        }
      } else {
        emit(MLop_push_symbol);
        emit_symbol(t.sym);
        emit(MLop_evaluate);
      }
      return;
    case MLtok_arg:
      consume();
      if (!MLin_definition) MLfatal(MLmsg_outside_definition, "$");
      if (accept('=')) {
        expr();
        emit(MLop_assign_argument);
      } else {
        emit(MLop_push_argument);
      }
      emit_count(t.arg);
      return;
    case MLtok_funcname: {
      consume();
      expect('(');
      long n = arguments();
      expect(')');
      emit(MLop_call);
      emit_symbol(t.sym);
      emit_count(n);
      return;
    }
    case MLtok_read: {
      consume();
      expect('(');
      Tok name = peek();
      if (name.kind != MLtok_name) syntax_error();
      consume();
      expect(')');
      emit(MLop_read_number);
      emit_symbol(name.sym);
      return;
    }
    case MLtok_mathfn:
    case MLtok_int: {  // `int` is both a keyword and a math function
      const MLbuiltin* fn = t.kind == MLtok_int ? MLint_function() : t.sym->builtin;
      consume();
      expect('(');
      expr();
      expect(')');
      emit(MLop_call_math);
      MLcode(reinterpret_cast<MLword>(const_cast<MLbuiltin*>(fn)));
      return;
    }
    default: break;
  }
  if (!MLis_command(t.kind)) syntax_error();
  consume();
  int k = t.kind - MLtok_command0;
  expect('(');
  for (int i = 0; i < k; ++i) {
    if (i > 0) expect(',');
    expr();
  }
  expect(')');
  MLcode(reinterpret_cast<MLword>(const_cast<MLbuiltin*>(t.sym->builtin)));
}

// unary -> '-' e | NOT e | BITNOT e     (the e: everything above the unary level)
//        | primary
void unary() {
  int k = peek().kind;
  if (k == '-' || k == MLtok_not || k == MLtok_bitnot) {
    Nesting n;
    consume();
    binary(unary_level);
    emit(k == '-' ? MLop_negate : k == MLtok_not ? MLop_logical_not : MLop_bit_not);
    return;
  }
  primary();
}

// binary(p) -> unary { op binary(level(op) + 1) }   for the operators of level >= p
void binary(int min_level) {
  unary();
  for (;;) {
    int k = peek().kind;
    int level = precedence(k);
    if (level == 0 || level < min_level) return;
    consume();
    binary(level + 1);
    emit(binary_op(k));
  }
}

// e -> binary(lowest level)
void expr() {
  Nesting n;
  binary(1);
}

// condition -> '(' e ')'
void condition() {
  expect('(');
  expr();
  expect(')');
  emit(MLop_stop);
}

// statement -> type NAME | type NAME '[' e ']'
//   type -> 'int' | 'handle' | 'double'
void declaration() {
  Tok type = consume();
  Tok name = peek();
  if (name.kind != MLtok_name) syntax_error();
  consume();
  if (MLin_definition) MLfatal(MLmsg_no_decls_in_subr);
  if (peek().kind != '[') MLfatal(MLmsg_decl_shape);
  consume();
  expr();
  expect(']');
  emit(MLop_declare);
  emit_symbol(type.sym);
  emit_symbol(name.sym);
  emit_count(1);
}

// statement -> type NAME ['[' e ']']
//            | 'return' | 'return' e
//            | PROCNAME mark '(' arguments ')'
//            | 'print' print-list              print-list -> e | print-list ',' e
//            | while-head condition statement end-mark
//            | if-head condition statement end-mark ['else' statement end-mark]
//            | '{' statement-list '}'          statement-list -> (empty) | statement-list EOL
//                                                              | statement-list statement
//            | e
void statement() {
  Nesting n;
  Tok t = peek();
  switch (t.kind) {
    case MLtok_int:
      if (peek(1).kind == '(') break;  // the math function
      declaration();
      return;
    case MLtok_double:
    case MLtok_handle:
      declaration();
      return;
    case MLtok_return:
      consume();
      if (!MLin_definition) MLfatal(MLmsg_outside_definition, "return");
      if (starts_expression(peek())) {
        expr();
        emit(MLop_return_value);
      } else {
        emit(MLop_return_none);
      }
      return;
    case MLtok_procname: {
      consume();
      expect('(');
      long count = arguments();
      expect(')');
      emit(MLop_call);
      emit_symbol(t.sym);
      emit_count(count);
      return;
    }
    case MLtok_print:
      consume();
      do {
        expr();
        emit(MLop_print_item);
      } while (accept(','));
      emit(MLop_print_end);
      return;
    case MLtok_while: {
      consume();
      int at = emit(MLop_while_loop);
      emit_count(0);
      emit_count(0);
      condition();
      int body = MLcode_position();
      statement();
      emit(MLop_stop);
      MLcode_patch(at + 1, MLw(body));
      MLcode_patch(at + 2, MLw(MLcode_position()));
      return;
    }
    case MLtok_if: {
      consume();
      int at = emit(MLop_if_branch);
      emit_count(0);
      emit_count(0);
      emit_count(0);
      condition();
      int then_part = MLcode_position();
      statement();
      emit(MLop_stop);
      int else_part = 0;
      if (accept(MLtok_else)) {
        else_part = MLcode_position();
        statement();
        emit(MLop_stop);
      }
      MLcode_patch(at + 1, MLw(then_part));
      MLcode_patch(at + 2, MLw(else_part));
      MLcode_patch(at + 3, MLw(MLcode_position()));
      return;
    }
    case '{':
      consume();
      for (;;) {
        int k = peek().kind;
        if (k == '}') break;
        if (k == MLtok_end) syntax_error();
        if (k == MLtok_eol) {
          consume();
          continue;
        }
        statement();
      }
      consume();
      return;
    default: break;
  }
  expr();
  emit(MLop_discard);
}

// definition -> 'func' sub-name func-mark '(' ')' statement
//             | 'proc' sub-name proc-mark '(' ')' statement
//   sub-name -> NAME | FUNCNAME | PROCNAME
void definition() {
  bool is_func = consume().kind == MLtok_func;
  Tok name = peek();
  if (name.kind != MLtok_name && name.kind != MLtok_funcname && name.kind != MLtok_procname) syntax_error();
  consume();
  MLmake_subroutine_name(name.sym, is_func ? MLtok_funcname : MLtok_procname);
  MLin_definition = true;
  expect('(');
  expect(')');
  statement();
  emit(MLop_return_none);
  int n = MLcode_position();
  ML_code_spurt* body = MLnew_code_block(n);
  if (!body) MLfatal(MLmsg_allocate);
  std::memcpy(body->words(), MLmain_block()->words(), static_cast<size_t>(n) * sizeof(MLword));
  body->count = n;
  MLdefine_body(name.sym, body);
  MLin_definition = false;
  MLcode_reset();
}

// An item ends with its line; the end of the input also ends the last one.
void end_of_item() {
  int k = peek().kind;
  if (k == MLtok_eol) consume();
  else if (k != MLtok_end) syntax_error();
}

}  // namespace

// program -> (empty) | program EOL | program definition EOL
//          | program assignment EOL | program statement EOL | program e EOL
int MLparse() {
  for (;;) {
    MLcode_reset();
    g_depth = 0;
    int k = peek().kind;
    if (k == MLtok_end) {
      consume();
      return 0;
    }
    if (k == MLtok_eol) {
      consume();
      continue;
    }
    if (k == MLtok_func || k == MLtok_proc) {
      definition();
      end_of_item();
      continue;
    }
    statement();
    end_of_item();
    emit(MLop_stop);
    return 1;
  }
}

void MLparser_reset() {
  g_queued = 0;
  g_depth = 0;
  MLin_definition = false;
}
