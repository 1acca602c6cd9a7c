/*
 * Runs a tokenized BASIC program. Machine walks the token span with a token index pc_ and a line
 * index line_, and step() dispatches one statement at a time. Numeric expressions are parsed by
 * precedence climbing; string expressions are built up in a scratch arena that each statement
 * releases when it is done. Errors are thrown as BasicError. An armed ERRSET trap in run_loop
 * catches them, or else run() prints them; ordinary endings throw Halt. GOSUB, FOR and multi-line
 * function calls share one frame stack whose frames also charge bytes against the Variables pool,
 * and side_ caches per-token jump targets for DEF and FOR. find_unsupported reports the first
 * file, channel or machine-access keyword in a program.
 */
#include "basic/interpreter.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "basic/data_file.h"
#include "basic/keywords.h"
#include "basic/number_format.h"
#include "basic/run_variables.h"

namespace basic::run {
namespace {

// The order must match the `errors` table, because info() indexes that table by this enum's
// underlying value.
enum class ErrorCode : std::uint8_t {
  arg,
  dimension,
  out_of_bounds,
  type,
  format,
  line_number,
  file,
  divide_zero,
  syntax,
  read,
  input,
  arg_mismatch,
  numeric_ov,
  indefinite_value,
  missing_next,
  function_def,
  memory_full,
  control_stack,
  double_def,
  no_program,
};

// One row of the error table; `text` is printed before " ERROR".
struct ErrorInfo {
  const char* text;
  int code;  // the ERRSET code; 0 for an error the trap can't catch
};

// Twenty rows, one per ErrorCode and in the same order. A row whose code is 0 makes trap() refuse
// the error, so it always ends the run.
constexpr std::array<ErrorInfo, 20> errors{{
    {"ARG", 1},           {"DIMENSION", 2},
    {"OUT OF BOUNDS", 3}, {"TYPE", 4},
    {"FORMAT", 5},        {"LINE NUMBER", 6},
    {"FILE", 7},          {"DIVIDE ZERO", 9},
    {"SYNTAX", 10},       {"READ", 11},
    {"INPUT", 12},        {"ARG MISMATCH", 13},
    {"NUMERIC OV", 14},   {"INDEFINITE VALUE", 19},
    {"MISSING NEXT", 0},  {"FUNCTION DEF", 0},
    {"MEMORY FULL", 0},   {"CONTROL STACK", 0},
    {"DOUBLE DEF", 0},    {"NO PROGRAM", 0},
}};

// A new ErrorCode needs a row at the same position in `errors`, or this returns the wrong text and
// code.
const ErrorInfo& info(ErrorCode code) { return errors[static_cast<std::size_t>(code)]; }

// `line` holds the BASIC line number taken from lines_, not the line index, so it can be printed
// and stored by ERRSET as it is.
struct BasicError {
  ErrorCode code;
  unsigned line;
};

// Thrown when the run is over for another reason than an error.
struct Halt {};

// Sizes Function's parameter arrays. Together with most_function_depth it sizes saved_numbers_, so
// every call up to the depth limit can save all of its numeric parameters.
constexpr std::size_t most_parameters = 16;
// bind_arguments raises MEMORY FULL once this many calls are active at the same time.
constexpr std::size_t most_function_depth = 200;
// Scratch space for string values; append raises MEMORY FULL when a statement needs more than
// this.
constexpr std::size_t arena_size = 256 * 1024;
// The largest column TAB accepts; a larger one is OUT OF BOUNDS.
constexpr unsigned long longest_tab = 255;

// Tells pop_frame how many bytes to give back and tells RETURN, NEXT and EXIT which frames they
// may act on.
enum class FrameKind : std::uint8_t { gosub, for_loop, function };

// For GOSUB, `resume` is the token after the line number. For FOR, it is the end of the FOR
// statement, where NEXT goes back to. A function frame reuses `slot` as 1 for a string function
// and 0 for a numeric one, and only FOR frames use `limit` and `step`.
struct Frame {
  FrameKind kind = FrameKind::gosub;
  std::uint16_t slot = 0;    // the loop's variable
  std::uint32_t resume = 0;  // token to go on from
  std::uint32_t resume_line = 0;
  Number limit;
  Number step;
};

// Filled once per DEF by register_function before the run starts; functions_ keeps numeric and
// string functions in separate halves.
struct Function {
  bool defined = false;
  bool one_line = false;
  bool returns_string = false;
  std::uint32_t line = 0;   // the DEF's line index
  std::uint32_t start = 0;  // the expression (one line) or the body
  std::uint32_t after = 0;  // where a run that meets the DEF goes on
  std::uint8_t parameters = 0;
  std::array<std::uint16_t, most_parameters> slot{};
  std::array<bool, most_parameters> is_string{};
};

// A string value made during a statement: characters in the arena.
struct Str {
  std::uint32_t at = 0;
  std::uint32_t length = 0;
};

// Where an assignment goes.
struct Target {
  bool is_string = false;
  Number* number = nullptr;
  std::uint16_t slot = 0;
  bool substring = false;
  std::uint32_t first = 0;  // 0-based, for a substring
  std::uint32_t last = 0;   // exclusive
};

// SYNTAX and `none` both map to the SYNTAX code. check() never passes `none`, so in practice only
// literal errors reach that case.
ErrorCode error_of(NumberError error) {
  switch (error) {
    case NumberError::numeric_overflow:
      return ErrorCode::numeric_ov;
    case NumberError::divide_zero:
      return ErrorCode::divide_zero;
    case NumberError::out_of_bounds:
      return ErrorCode::out_of_bounds;
    case NumberError::indefinite_value:
      return ErrorCode::indefinite_value;
    case NumberError::format:
      return ErrorCode::format;
    case NumberError::syntax:
    case NumberError::none:
      break;
  }
  return ErrorCode::syntax;
}

// The built-in functions that give a string. primary() rejects them with TYPE, and string_starts()
// accepts them.
bool is_string_function(unsigned char byte) {
  return byte == token::chr_string || byte == token::str_string || byte == token::inchar_string;
}

}  // namespace

// The whole state of one run; Interpreter owns it through a pointer.
class Interpreter::Machine {
 public:
  // Variables get the machine memory left after the stored program, or nothing when the program is
  // larger. frames_ is sized for as many frames of the cheapest kind (GOSUB, 6 bytes) as that free
  // memory could pay for, plus two. With 6000 bytes free that is 1002 frames, so take_memory
  // normally refuses a frame before the vector is full. side_ starts as `unknown` for every token.
  Machine(const Code& code, const Arithmetic& arithmetic, Console& console)
      : code_(code),
        tokens_(code.tokens()),
        lines_(code.lines()),
        arithmetic_(arithmetic),
        console_(console),
        number_size_(number_size(arithmetic.digits())),
        variables_(code.stored_size() < machine_memory ? machine_memory - code.stored_size() : 0,
                   arithmetic.digits()) {
    arena_.resize(arena_size);
    frames_.resize(variables_.free() / gosub_cost + 2);
    saved_numbers_.resize(most_function_depth * most_parameters);
    side_.assign(tokens_.size(), unknown);
    one_ = arithmetic.from_integer(1);
  }

  Outcome run(unsigned long long step_limit) {
    step_limit_ = step_limit;
    try {
      if (lines_.empty()) throw BasicError{ErrorCode::no_program, 0};
      register_functions();
      jump_to_line(0);
      run_loop();
    } catch (const BasicError& error) {
      console_.end_line();
      // 64 bytes hold the longest text, "INDEFINITE VALUE ERROR IN LINE ", plus a ten-digit
      // number.
      char message[64];
      const int length =
          error.code == ErrorCode::no_program
              ? std::snprintf(message, sizeof message, "%s ERROR", info(error.code).text)
              : std::snprintf(message, sizeof message, "%s ERROR IN LINE %u", info(error.code).text,
                              error.line);
      console_.text(message, static_cast<std::size_t>(length));
      console_.new_line();
      outcome_ = {Ending::error, error.line};
    } catch (const Halt&) {
    }
    console_.end_line();
    console_.flush();
    return outcome_;
  }

 private:
  // Entries of side_: `unknown` means not yet computed, and no_next records that a FOR's search
  // found no NEXT, so the search is not repeated.
  static constexpr std::uint32_t unknown = 0xFFFFFFFF;
  static constexpr std::uint32_t no_next = 0xFFFFFFFE;
  // The bytes of the machine's stack a GOSUB and a function call take.
  static constexpr std::size_t gosub_cost = 6;
  // What a multi-line function call charges to the variable memory while its frame is on the
  // stack.
  static constexpr std::size_t function_cost = 10;

  // ---- where the run stands ----

  const Token& token() const { return tokens_[pc_]; }
  // Used to look one token ahead, as for FN followed by a string name.
  const Token& token_at(std::size_t at) const { return tokens_[at]; }
  // Inside a function body line_ is the DEF's line, so errors there report that line.
  unsigned line_number() const { return lines_[line_].number; }

  // Every error raised while a statement runs carries the current line number; DATA errors use
  // fail_at_data instead.
  [[noreturn]] void fail(ErrorCode code) const { throw BasicError{code, line_number()}; }
  void check(NumberError error) const {
    if (error != NumberError::none) fail(error_of(error));
  }

  // The "(" that opens a group is a keyword token, and ")" is a character token; the helpers below
  // rely on that split.
  bool is_keyword(unsigned char byte) const {
    return token().kind == Kind::keyword && token().byte == byte;
  }
  bool is_character(unsigned char c) const {
    return token().kind == Kind::character && token().byte == c;
  }
  bool take_keyword(unsigned char byte) {
    if (!is_keyword(byte)) return false;
    ++pc_;
    return true;
  }
  bool take_character(unsigned char c) {
    if (!is_character(c)) return false;
    ++pc_;
    return true;
  }
  void expect_keyword(unsigned char byte) {
    if (!take_keyword(byte)) fail(ErrorCode::syntax);
  }
  void expect_character(unsigned char c) {
    if (!take_character(c)) fail(ErrorCode::syntax);
  }
  // A statement ends at a backslash, at the end of its line, or at the ELSE
  // of the IF it is the THEN part of.
  bool at_statement_end() const {
    const Kind kind = token().kind;
    return kind == Kind::separator || kind == Kind::line_end || is_keyword(token::else_);
  }
  // Unlike at_statement_end this does not stop at ELSE, so skipping a REM or DATA passes any ELSE
  // in it.
  void skip_statement() {
    while (token().kind != Kind::separator && token().kind != Kind::line_end) ++pc_;
  }

  // Setting jumped_ tells step() not to demand a statement end at the new pc_.
  void jump_to_line(std::size_t index) {
    line_ = static_cast<std::uint32_t>(index);
    pc_ = lines_[index].first;
    jumped_ = true;
  }
  // A number with no matching program line is a LINE NUMBER error.
  void jump(unsigned number) {
    const int index = code_.line_index(number);
    if (index < 0) fail(ErrorCode::line_number);
    jump_to_line(static_cast<std::size_t>(index));
  }
  // The token's `value` is the line number itself, not a line index.
  unsigned take_line_number() {
    if (token().kind != Kind::line_number) fail(ErrorCode::syntax);
    return tokens_[pc_++].value;
  }

  // ---- the loop ----

  void run_loop() {
    const std::uint32_t arena_mark = arena_top_;
    const std::size_t depth = depth_, function_depth = function_depth_;
    const std::uint32_t numbers_saved = numbers_saved_;
    for (;;) {
      try {
        for (;;) {
          // Taken before step() so that a halt reports the line of the statement that ran, not the
          // line it jumped to.
          const std::uint32_t line = line_;
          step();
          if (returned_) {
            returned_ = false;
            return;
          }
          // A nonzero `interrupted`, checked between statements, ends the run with STOP IN LINE.
          if (interrupted != 0) halt_at(Ending::interrupted, line);
          // Counting happens after the statement, so a limit of 5 lets five statements run and
          // stops during the sixth step.
          if (step_limit_ != 0 && ++steps_ > step_limit_) halt_at(Ending::step_limit, line);
        }
      } catch (const BasicError& error) {
        // An error the trap refuses leaves this loop. From a nested loop it passes through the
        // caller's evaluation up to the outer loop, whose trap() call refuses it again.
        if (!trap(error)) throw;
        arena_top_ = arena_mark;
        depth_ = depth;
        function_depth_ = function_depth;
        numbers_saved_ = numbers_saved;
      }
    }
  }

  // Only an interruption prints STOP IN LINE; reaching the step limit ends the run without a
  // message.
  [[noreturn]] void halt_at(Ending ending, std::uint32_t line) {
    outcome_ = {ending, lines_[line].number};
    if (ending == Ending::interrupted) print_stop(lines_[line].number);
    throw Halt{};
  }

  void print_stop(unsigned number) {
    console_.end_line();
    char message[32];
    const int length = std::snprintf(message, sizeof message, "STOP IN LINE %u", number);
    console_.text(message, static_cast<std::size_t>(length));
    console_.new_line();
  }

  // The trap works once: it disarms before jumping, so a second error needs a new ERRSET. It
  // stores the BASIC line number and the ERRSET code into the two numeric variables that ERRSET
  // named.
  bool trap(const BasicError& error) {
    if (!trap_armed_ || info(error.code).code == 0) return false;
    trap_armed_ = false;
    *trap_line_ = arithmetic_.from_integer(error.line);
    *trap_code_ = arithmetic_.from_integer(info(error.code).code);
    jump(trap_target_);
    return true;
  }

  // Moving to the next line increments both indexes, which relies on each line's first token
  // coming right after the previous line's line_end. After a statement that did not jump or
  // return, the next token must be a separator or line end, or the statement had extra text and
  // that is a SYNTAX error.
  void step() {
    const Token& t = token();
    jumped_ = false;
    switch (t.kind) {
      case Kind::line_end:
        if (line_ + 1 >= lines_.size()) {
          outcome_ = {Ending::ended, line_number()};
          throw Halt{};
        }
        ++line_;
        ++pc_;
        return;
      case Kind::separator:
        ++pc_;
        return;
      case Kind::name:
      case Kind::string_name:
        assignment();
        break;
      case Kind::keyword:
        statement(t.byte);
        break;
      default:
        fail(ErrorCode::syntax);
    }
    if (jumped_ || returned_) return;
    if (token().kind != Kind::separator && token().kind != Kind::line_end) fail(ErrorCode::syntax);
  }

  // pc_ is moved past the keyword first, so each handler starts at its operands, and
  // pass_definition can find the DEF token at pc_ - 1. The FN keyword at the start of a statement
  // can only be FNEND, and fnend() handles it.
  void statement(unsigned char byte) {
    ++pc_;
    switch (byte) {
      case token::let:
        assignment();
        return;
      case token::print:
      case token::bang:
        print();
        return;
      case token::input:
        input();
        return;
      case token::if_:
        if_statement();
        return;
      case token::goto_:
        jump(take_line_number());
        return;
      case token::gosub:
        gosub();
        return;
      case token::return_:
        return_statement();
        return;
      case token::for_:
        for_statement();
        return;
      case token::next:
        next_statement();
        return;
      case token::exit:
        exit_statement();
        return;
      case token::on:
        on_statement();
        return;
      case token::read:
        read_statement();
        return;
      case token::data:
        skip_statement();
        return;
      case token::restore:
        restore();
        return;
      case token::dim:
        dim();
        return;
      case token::rem:
        skip_statement();
        return;
      case token::def:
        pass_definition();
        return;
      case token::fn:
        fnend();
        return;
      case token::end:
        outcome_ = {Ending::ended, line_number()};
        throw Halt{};
      case token::stop:
        stop();
        return;
      case token::line:
        line_statement();
        return;
      case token::errset:
        errset();
        return;
      default:
        fail(ErrorCode::syntax);
    }
  }

  // ---- numbers ----

  Number numeric() { return operation(1); }

  // The odd zero (0.000E5) is not zero to is_zero, so it counts as true.
  bool truth(const Number& a) const { return !arithmetic_.is_zero(a); }
  Number boolean(bool value) const { return value ? one_ : Arithmetic::zero(); }

  // Tells condition() whether a string comparison has its operator.
  static bool is_relation(const Token& t) {
    if (t.kind != Kind::keyword) return false;
    switch (t.byte) {
      case token::equal:
      case token::not_equal:
      case token::less:
      case token::greater:
      case token::less_equal:
      case token::greater_equal:
        return true;
      default:
        return false;
    }
  }

  // `order` is the sign from a compare. The default case is >=, because callers pass only the six
  // relation bytes.
  static bool holds(unsigned char relation, int order) {
    switch (relation) {
      case token::equal:
        return order == 0;
      case token::not_equal:
        return order != 0;
      case token::less:
        return order < 0;
      case token::greater:
        return order > 0;
      case token::less_equal:
        return order <= 0;
      default:
        return order >= 0;
    }
  }

  // The operators by how tightly they bind, all from left to right: OR,
  // AND, the comparisons, + and -, * and /, ^. 0: not an operator.
  static constexpr std::array<std::uint8_t, 256> levels = [] {
    std::array<std::uint8_t, 256> table{};
    table[token::or_] = 1;
    table[token::and_] = 2;
    for (const unsigned char relation : {token::equal, token::not_equal, token::less,
                                         token::greater, token::less_equal, token::greater_equal})
      table[relation] = 3;
    table[token::plus] = table[token::minus] = 4;
    table[token::times] = table[token::divide] = 5;
    table[token::power] = 6;
    return table;
  }();

  // The values and operators from here that bind at `least` or tighter.
  Number operation(int least) {
    // Precedence climbing. For 1+2*3, the + at level 4 parses its right side with operation(5),
    // which takes 2*3 and stops at the end, so the result is 7. The right side is parsed one level
    // tighter, so equal levels associate left: 2^3^2 is (2^3)^2 = 64.
    Number a = unary();
    for (;;) {
      const Token& t = token();
      // A non-keyword such as ")", "," or a separator ends the expression.
      const int level = t.kind == Kind::keyword ? levels[t.byte] : 0;
      if (level == 0 || level < least) return a;
      ++pc_;
      const Number b = operation(level + 1);
      a = apply(t.byte, a, b);
    }
  }

  // OR and AND receive both operands already evaluated, so neither one short-circuits. Logical and
  // comparison results are exactly 1 or 0.
  Number apply(unsigned char op, const Number& a, const Number& b) const {
    Number out;
    switch (op) {
      case token::or_: return boolean(truth(a) || truth(b));
      case token::and_: return boolean(truth(a) && truth(b));
      case token::plus: check(arithmetic_.add(a, b, out)); return out;
      case token::minus: check(arithmetic_.subtract(a, b, out)); return out;
      case token::times: check(arithmetic_.multiply(a, b, out)); return out;
      case token::divide: check(arithmetic_.divide(a, b, out)); return out;
      case token::power: check(arithmetic_.power(a, b, out)); return out;
      default: return boolean(holds(op, arithmetic_.compare(a, b)));
    }
  }

  // Of a row of NOTs and minus signs before a value only the last one acts,
  // as the interpreter was seen to do: NOT -2 is -2, -NOT 0 is 1, NOT NOT 3
  // is 0.
  Number unary() {
    // A leading + also counts as the last sign and leaves the value as it is, so -+2 is 2.
    unsigned char last = 0;
    while (token().kind == Kind::keyword &&
           (token().byte == token::not_ || token().byte == token::minus ||
            token().byte == token::plus))
      last = tokens_[pc_++].byte;
    // The prefix acts on the primary alone, before any binary operator. So -2^2 becomes (-2)^2,
    // which is 4, and the whole-exponent path of power() allows the negative base.
    const Number a = primary();
    if (last == token::minus) return arithmetic_.negate(a);
    if (last == token::not_) return boolean(!truth(a));
    return a;
  }

  // Counts nested parentheses, arguments, subscripts and function arguments, so deep nesting ends
  // with MEMORY FULL once 1000 are open at the same time.
  void enter() {
    if (++depth_ > most_depth) fail(ErrorCode::memory_full);
  }
  void leave() { --depth_; }

  // A numeric literal's token value indexes the program's number table. A string variable or
  // string literal where a number is expected is a TYPE error; other non-keywords are SYNTAX.
  Number primary() {
    const Token& t = token();
    switch (t.kind) {
      case Kind::number:
        ++pc_;
        return code_.number(t.value);
      case Kind::name:
        return *numeric_place();
      case Kind::keyword:
        break;
      case Kind::string_name:
      case Kind::text:
        fail(ErrorCode::type);
      default:
        fail(ErrorCode::syntax);
    }
    if (t.byte == token::parenthesis) {
      ++pc_;
      enter();
      const Number a = numeric();
      leave();
      expect_character(')');
      return a;
    }
    // FNA$ in a numeric expression is a TYPE error, found by looking at the token after FN.
    if (t.byte == token::fn) {
      if (token_at(pc_ + 1).kind == Kind::string_name) fail(ErrorCode::type);
      ++pc_;
      return call_numeric();
    }
    if (is_string_function(t.byte)) fail(ErrorCode::type);
    ++pc_;
    // Any other keyword goes to function(), whose default case is SYNTAX.
    return function(t.byte);
  }

  Number argument() {
    expect_keyword(token::parenthesis);
    enter();
    const Number a = numeric();
    leave();
    expect_character(')');
    return a;
  }

  // Each built-in reads its own parenthesised argument. FREE evaluates its argument and ignores
  // it, then reports the variable memory still free.
  Number function(unsigned char byte) {
    Number out;
    switch (byte) {
      case token::int_:
        return arithmetic_.int_part(argument());
      case token::abs:
        return arithmetic_.absolute(argument());
      case token::sgn:
        return arithmetic_.sign(argument());
      case token::sqrt:
        check(arithmetic_.square_root(argument(), out));
        return out;
      case token::log:
        check(arithmetic_.logarithm(argument(), out));
        return out;
      case token::exp:
        check(arithmetic_.exponential(argument(), out));
        return out;
      case token::sin:
        check(arithmetic_.sine(argument(), out));
        return out;
      case token::cos:
        check(arithmetic_.cosine(argument(), out));
        return out;
      case token::atn:
        check(arithmetic_.arctangent(argument(), out));
        return out;
      case token::rnd:
        check(random_.next(arithmetic_, argument(), out));
        return out;
      case token::free:
        argument();
        return arithmetic_.from_integer(static_cast<long long>(variables_.free()));
      case token::len:
        return length_of();
      case token::asc: {
        const Str s = string_argument();
        // The arena is released before the byte is read; nothing is appended in between, so the
        // byte is still in place.
        arena_top_ = s.at;
        if (s.length == 0) fail(ErrorCode::out_of_bounds);
        return arithmetic_.from_integer(static_cast<unsigned char>(arena_[s.at]));
      }
      case token::val:
        return value_of(string_argument());
      default:
        fail(ErrorCode::syntax);
    }
  }

  // LEN takes a string variable or a substring of one, nothing else.
  Number length_of() {
    // For A$ = "HELLO", LEN(A$(2,4)) gives first 1 and last 4, so the result is 3.
    expect_keyword(token::parenthesis);
    if (token().kind != Kind::string_name) fail(ErrorCode::syntax);
    const std::uint16_t slot = static_cast<std::uint16_t>(tokens_[pc_++].value);
    StringVar& var = string_var(slot);
    std::uint32_t length = var.length;
    if (is_keyword(token::parenthesis)) {
      std::uint32_t first = 0, last = 0;
      substring_bounds(var, first, last);
      length = last - first;
    }
    expect_character(')');
    return arithmetic_.from_integer(length);
  }

  // Leading spaces are skipped and one sign is taken here; the value is negated after parsing.
  // Only `used` is checked, so any text after the number is not examined, and any parse error
  // becomes an INPUT error.
  Number value_of(const Str s) {
    arena_top_ = s.at;
    const char* text = arena_.data() + s.at;
    std::size_t at = 0;
    while (at < s.length && text[at] == ' ') ++at;
    bool negative = false;
    if (at < s.length && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    std::size_t used = 0;
    Number out;
    const NumberError error =
        arithmetic_.parse(std::string_view(text + at, s.length - at), used, out);
    if (error != NumberError::none || used == 0) fail(ErrorCode::input);
    return negative ? arithmetic_.negate(out) : out;
  }

  // Truncates towards zero, so 2.9 gives 2 and -2.9 gives -2. A value outside the long long range
  // is OUT OF BOUNDS.
  long long whole(const Number& a) const {
    long long out = 0;
    if (!arithmetic_.truncate(a, out)) fail(ErrorCode::out_of_bounds);
    return out;
  }

  // ---- variables ----

  void check(Fault fault) const {
    switch (fault) {
      case Fault::none:
        return;
      case Fault::dimension:
        fail(ErrorCode::dimension);
      case Fault::out_of_bounds:
        fail(ErrorCode::out_of_bounds);
      case Fault::memory_full:
        fail(ErrorCode::memory_full);
      case Fault::syntax:
        fail(ErrorCode::syntax);
    }
  }

  // Bad slots or other faults from Variables become BASIC errors through check(), so the returned
  // reference is always valid.
  StringVar& string_var(unsigned slot) {
    StringVar* var = nullptr;
    check(variables_.string(slot, var));
    return *var;
  }

  void take_memory(std::size_t bytes) {
    if (!variables_.take(bytes)) fail(ErrorCode::memory_full);
  }

  // Subscripts in parentheses, each truncated.
  std::size_t subscripts(std::array<long long, most_dimensions>& index) {
    expect_keyword(token::parenthesis);
    std::size_t count = 0;
    enter();
    do {
      if (count == most_dimensions) fail(ErrorCode::syntax);
      index[count++] = whole(numeric());
    } while (take_character(','));
    leave();
    expect_character(')');
    return count;
  }

  // The number a name (and its subscripts) stands for.
  Number* numeric_place() {
    // The token's value is the variable's slot. Without "(" the name is the plain variable, which
    // is separate from an array of the same name.
    const unsigned slot = tokens_[pc_++].value;
    if (!is_keyword(token::parenthesis)) return &variables_.scalar(slot);
    std::array<long long, most_dimensions> index{};
    const std::size_t count = subscripts(index);
    Number* place = nullptr;
    check(variables_.element(slot, {index.data(), count}, place));
    return place;
  }

  // A(I,J) of a string: characters I to J, 1-based, within the current length.
  void substring_bounds(const StringVar& var, std::uint32_t& first, std::uint32_t& last) {
    expect_keyword(token::parenthesis);
    enter();
    const long long from = whole(numeric());
    // With one bound the substring runs to the end. For A$ = "HELLO", A$(3) is "LLO". A$(6) gives
    // to 5 < from 6, which is OUT OF BOUNDS, and A$(1,0) fails the same way, so a substring is
    // never empty.
    long long to = var.length;
    if (take_character(',')) to = whole(numeric());
    leave();
    expect_character(')');
    if (from < 1 || to > var.length || to < from) fail(ErrorCode::out_of_bounds);
    first = static_cast<std::uint32_t>(from - 1);
    last = static_cast<std::uint32_t>(to);
  }

  // Subscripts and substring bounds are evaluated here, before the right-hand side, and for a
  // numeric target the storage address is fixed at that point.
  Target target() {
    Target out;
    if (token().kind == Kind::name) {
      out.number = numeric_place();
      return out;
    }
    if (token().kind != Kind::string_name) fail(ErrorCode::syntax);
    out.is_string = true;
    out.slot = static_cast<std::uint16_t>(tokens_[pc_++].value);
    StringVar& var = string_var(out.slot);
    if (is_keyword(token::parenthesis)) {
      out.substring = true;
      substring_bounds(var, out.first, out.last);
    }
    return out;
  }

  // A substring assignment writes only inside [first, last) and never changes the length. For A$ =
  // "HELLO", A$(2,3) = "XYZ" copies two characters and gives "HXYLO". A whole assignment cuts the
  // text at the variable's capacity. memmove allows the source to overlap the destination.
  void assign(const Target& to, const char* text, std::size_t length) {
    StringVar& var = string_var(to.slot);
    char* place = variables_.text(var);
    if (to.substring) {
      std::memmove(place + to.first, text, std::min<std::size_t>(length, to.last - to.first));
      return;
    }
    const std::size_t kept = std::min<std::size_t>(length, var.capacity);
    std::memmove(place, text, kept);
    var.length = static_cast<std::uint32_t>(kept);
  }

  void assignment() {
    const Target to = target();
    expect_keyword(token::equal);
    if (!to.is_string) {
      *to.number = numeric();
      return;
    }
    const Str s = string_expression();
    assign(to, arena_.data() + s.at, s.length);
    // The right-hand side has been copied into the variable, so its arena space is released.
    arena_top_ = s.at;
  }

  // ---- strings ----

  bool string_starts() const {
    const Token& t = token();
    if (t.kind == Kind::text || t.kind == Kind::string_name) return true;
    if (t.kind != Kind::keyword) return false;
    if (is_string_function(t.byte)) return true;
    return t.byte == token::fn && token_at(pc_ + 1).kind == Kind::string_name;
  }

  // Appends go directly after one another, which keeps each string expression in one contiguous
  // run of the arena.
  void append(const char* text, std::size_t length) {
    if (length > arena_.size() - arena_top_) fail(ErrorCode::memory_full);
    std::memmove(arena_.data() + arena_top_, text, length);
    arena_top_ += static_cast<std::uint32_t>(length);
  }

  // The result runs from the arena top at entry to the arena top after the last part.
  // Concatenation with + is the only string operator, and there are no string parentheses.
  Str string_expression() {
    const std::uint32_t start = arena_top_;
    do string_primary();
    while (take_keyword(token::plus));
    return {start, arena_top_ - start};
  }

  Str string_argument() {
    expect_keyword(token::parenthesis);
    enter();
    const Str s = string_expression();
    leave();
    expect_character(')');
    return s;
  }

  void string_primary() {
    const Token& t = token();
    if (t.kind == Kind::text) {
      ++pc_;
      append(code_.text(t.value), t.length);
      return;
    }
    if (t.kind == Kind::string_name) {
      ++pc_;
      StringVar& var = string_var(static_cast<std::uint16_t>(t.value));
      std::uint32_t first = 0, last = var.length;
      if (is_keyword(token::parenthesis)) substring_bounds(var, first, last);
      append(variables_.text(var) + first, last - first);
      return;
    }
    if (t.kind != Kind::keyword) fail(ErrorCode::syntax);
    ++pc_;
    switch (t.byte) {
      case token::chr_string: {
        // A negative code is OUT OF BOUNDS; other codes keep only their low eight bits, so
        // CHR$(321) is the same as CHR$(65).
        const long long code = whole(argument());
        if (code < 0) fail(ErrorCode::out_of_bounds);
        const char c = static_cast<char>(code & 0xFF);
        append(&c, 1);
        return;
      }
      case token::str_string: {
        // A format kept by an earlier PRINT (default_format_.type nonzero) also shapes STR$;
        // otherwise format_string prints the number.
        const Number a = argument();
        PrintedNumber text{};
        std::size_t length = 0;
        if (default_format_.type != 0)
          check(format_number(arithmetic_, default_format_, a, text.data(), length));
        else
          length = format_string(arithmetic_, a, text.data());
        append(text.data(), length);
        return;
      }
      case token::inchar_string: {
        // The argument is evaluated but not used. Reaching the end of input or an interruption
        // ends the run, just as it does for INPUT.
        argument();
        unsigned char key_pressed = 0;
        const Console::Read read = console_.read_key(key_pressed);
        if (read != Console::Read::line) input_stopped(read);
        const char c = static_cast<char>(key_pressed);
        append(&c, 1);
        return;
      }
      case token::fn:
        if (token().kind == Kind::string_name) {
          call_string();
          return;
        }
        break;
      default:
        break;
    }
    fail(ErrorCode::syntax);
  }

  // memcmp compares bytes as unsigned. When one string is a prefix of the other, the shorter one
  // is less, so "AB" < "ABC".
  int compare_strings(const Str a, const Str b) const {
    const int order =
        std::memcmp(arena_.data() + a.at, arena_.data() + b.at, std::min(a.length, b.length));
    if (order != 0) return order;
    return a.length < b.length ? -1 : a.length > b.length ? 1 : 0;
  }

  // An IF's condition: a number, or one comparison of two strings.
  bool condition() {
    // A string condition allows one comparison only. Its two operands are released from the arena
    // once the result is known.
    if (!string_starts()) return truth(numeric());
    const Str a = string_expression();
    if (!is_relation(token())) fail(ErrorCode::syntax);
    const unsigned char relation = tokens_[pc_++].byte;
    const Str b = string_expression();
    const bool result = holds(relation, compare_strings(a, b));
    arena_top_ = a.at;
    return result;
  }

  // ---- user functions ----

  void register_functions() {
    for (std::uint32_t line = 0; line < lines_.size(); ++line) {
      line_ = line;
      const std::uint32_t end = line + 1 < lines_.size()
                                    ? lines_[line + 1].first
                                    : static_cast<std::uint32_t>(tokens_.size());
      for (std::uint32_t at = lines_[line].first; at < end; ++at)
        if (tokens_[at].kind == Kind::keyword && tokens_[at].byte == token::def &&
            (at == lines_[line].first || tokens_[at - 1].kind == Kind::separator))
          register_function(at);
    }
  }

  // A second DEF for a name already defined is DOUBLE DEF. FNA and FNA$ are different functions
  // because they sit in different halves of functions_. side_ of the DEF token gets the point
  // where a run that meets this DEF goes on.
  void register_function(std::uint32_t at) {
    pc_ = at + 1;
    expect_keyword(token::fn);
    if (token().kind != Kind::name && token().kind != Kind::string_name) fail(ErrorCode::syntax);
    const bool returns_string = token().kind == Kind::string_name;
    Function& function = function_of(returns_string, tokens_[pc_++].value);
    if (function.defined) fail(ErrorCode::double_def);
    Function made;
    made.defined = true;
    made.returns_string = returns_string;
    made.line = line_;
    expect_keyword(token::parenthesis);
    // The do-while asks for at least one parameter, so DEF FNA() = 1 is SYNTAX.
    do {
      if (made.parameters == most_parameters) fail(ErrorCode::syntax);
      if (token().kind != Kind::name && token().kind != Kind::string_name) fail(ErrorCode::syntax);
      made.is_string[made.parameters] = token().kind == Kind::string_name;
      made.slot[made.parameters++] = static_cast<std::uint16_t>(tokens_[pc_++].value);
    } while (take_character(','));
    expect_character(')');
    if (take_keyword(token::equal)) {
      made.one_line = true;
      // For a one-line function, `start` is the expression after "=" and `after` is the end of the
      // DEF statement.
      made.start = pc_;
      skip_statement();
      made.after = pc_;
    } else {
      if (token().kind != Kind::separator && token().kind != Kind::line_end)
        fail(ErrorCode::syntax);
      // For a multi-line function, the body starts at the separator or line end after ")"; it runs
      // until a RETURN.
      made.start = pc_;
      made.after = find_fnend(pc_);
    }
    side_[at] = made.after;
    function = made;
  }

  // Just after the FNEND that closes a function, or the program's last token.
  std::uint32_t find_fnend(std::uint32_t from) const {
    // FNEND is the FN keyword followed by the END keyword. The first one after the DEF closes the
    // function, whatever DEFs come between.
    for (std::uint32_t at = from; at + 1 < tokens_.size(); ++at)
      if (tokens_[at].kind == Kind::keyword && tokens_[at].byte == token::fn &&
          tokens_[at + 1].kind == Kind::keyword && tokens_[at + 1].byte == token::end)
        return at + 2;
    return static_cast<std::uint32_t>(tokens_.size() - 1);
  }

  Function& function_of(bool returns_string, std::uint32_t slot) {
    // The second half of the table holds string functions, so a slot is offset by name_slots when
    // the function returns a string.
    return functions_[(returns_string ? name_slots : 0) + slot];
  }

  // A run that meets a DEF goes on after the function.
  void pass_definition() {
    // statement() has already moved past the DEF, so the DEF token is at pc_ - 1. `unknown` marks
    // a DEF that register_functions passed over, and such a DEF is skipped like a REM.
    const std::uint32_t after = side_[pc_ - 1];
    if (after == unknown) {
      skip_statement();
      return;
    }
    pc_ = after;
    line_ = line_of(after);
  }

  std::uint32_t line_of(std::uint32_t at) const {
    const auto found =
        std::upper_bound(lines_.begin(), lines_.end(), at,
                         [](std::uint32_t a, const CodeLine& l) { return a < l.first; });
    return static_cast<std::uint32_t>(found - lines_.begin() - 1);
  }

  // A run never leaves a function by running into FNEND; only RETURN ends it, so reaching FNEND is
  // CONTROL STACK. FN not followed by END is SYNTAX.
  void fnend() {
    if (!is_keyword(token::end)) fail(ErrorCode::syntax);
    fail(ErrorCode::control_stack);
  }

  // Binds the arguments one at a time, each evaluated after the one before
  // it was stored, and keeps what the parameters held before the call.
  const Function& bind_arguments(bool returns_string, std::uint32_t& saved_numbers,
                                 std::uint32_t& saved_text) {
    // The depth limit is checked before any argument is bound, so a call refused for depth changes
    // no parameter.
    if (token().kind != (returns_string ? Kind::string_name : Kind::name)) fail(ErrorCode::syntax);
    const Function& function = function_of(returns_string, tokens_[pc_++].value);
    if (!function.defined) fail(ErrorCode::function_def);
    if (function_depth_ >= most_function_depth) fail(ErrorCode::memory_full);
    expect_keyword(token::parenthesis);
    saved_numbers = numbers_saved_;
    saved_text = arena_top_;
    for (std::size_t i = 0; i < function.parameters; ++i) {
      // Too few arguments meets ")" where a "," or an argument should be, and too many leaves an
      // extra ","; both are ARG MISMATCH.
      if (i > 0 && !take_character(',')) fail(ErrorCode::arg_mismatch);
      if (is_character(')')) fail(ErrorCode::arg_mismatch);
      enter();
      if (function.is_string[i]) {
        const Str s = string_expression();
        StringVar& var = string_var(function.slot[i]);
        // The old value goes below the new one in the arena.
        const std::uint32_t old_length = var.length;
        // For a parameter X$ holding "AB" and the argument "XYZ", the arena holds [XYZ][AB][length
        // 2]. After X$ takes XYZ, the saved part moves down over the argument to [AB][2], and the
        // top is set just past it. Each string parameter leaves such a record, and they stack up
        // in order.
        append(variables_.text(var), old_length);
        append(reinterpret_cast<const char*>(&old_length), sizeof old_length);
        const Target to{true, nullptr, function.slot[i], false, 0, 0};
        assign(to, arena_.data() + s.at, s.length);
        std::memmove(arena_.data() + s.at, arena_.data() + s.at + s.length,
                     old_length + sizeof old_length);
        arena_top_ = s.at + old_length + static_cast<std::uint32_t>(sizeof old_length);
      } else {
        const Number value = numeric();
        // Numeric parameters are saved in the same order as they are bound, so restore_parameters
        // can pop them in reverse.
        if (numbers_saved_ == saved_numbers_.size()) fail(ErrorCode::memory_full);
        saved_numbers_[numbers_saved_++] = variables_.scalar(function.slot[i]);
        variables_.scalar(function.slot[i]) = value;
      }
      leave();
    }
    if (take_character(',')) fail(ErrorCode::arg_mismatch);
    expect_character(')');
    return function;
  }

  // Walks the parameters from last to first, taking each string's record from below text_end and
  // each number from the top of saved_numbers_, which undoes bind_arguments in reverse.
  void restore_parameters(const Function& function, std::uint32_t saved_numbers,
                          std::uint32_t saved_text, std::uint32_t text_end) {
    std::uint32_t top = text_end;
    for (std::size_t i = function.parameters; i-- > 0;) {
      if (function.is_string[i]) {
        std::uint32_t length = 0;
        top -= static_cast<std::uint32_t>(sizeof length);
        std::memcpy(&length, arena_.data() + top, sizeof length);
        top -= length;
        StringVar& var = string_var(function.slot[i]);
        std::memcpy(variables_.text(var), arena_.data() + top, length);
        var.length = length;
      } else {
        variables_.scalar(function.slot[i]) = saved_numbers_[--numbers_saved_];
      }
    }
    numbers_saved_ = saved_numbers;
    (void)saved_text;
  }

  // Runs a function's body; leaves its value in result_number_, or its
  // string at the arena's top.
  void run_body(const Function& function) {
    // A call counts as a statement, so that the step limit holds for
    // functions that call each other within one statement.
    if (step_limit_ != 0 && ++steps_ > step_limit_) halt_at(Ending::step_limit, line_);
    // The caller's position is kept here and put back after the body, so the call's expression
    // goes on from the right token.
    const std::uint32_t pc = pc_, line = line_;
    ++function_depth_;
    pc_ = function.start;
    line_ = function.line;
    // A one-line body is a single expression and must end its statement. A multi-line body runs in
    // a nested run_loop under a function frame, and RETURN in return_value ends that loop.
    if (function.one_line) {
      if (function.returns_string) {
        string_expression();
      } else {
        result_number_ = numeric();
      }
      if (token().kind != Kind::separator && token().kind != Kind::line_end)
        fail(ErrorCode::syntax);
    } else {
      push_frame(FrameKind::function, function_cost);
      // return_value reads this to decide whether RETURN's value is a string or a number.
      frames_[frames_used_ - 1].slot = function.returns_string ? 1 : 0;
      run_loop();
    }
    --function_depth_;
    pc_ = pc;
    line_ = line;
  }

  // text_end marks the top of the saved parameter records. The arena is cut back to it so that
  // nothing the body left behind sits between the records and restore_parameters; then everything
  // down to saved_text is released.
  Number call_numeric() {
    std::uint32_t saved_numbers = 0, saved_text = 0;
    const Function& function = bind_arguments(false, saved_numbers, saved_text);
    const std::uint32_t text_end = arena_top_;
    run_body(function);
    arena_top_ = text_end;
    restore_parameters(function, saved_numbers, saved_text, text_end);
    arena_top_ = saved_text;
    return result_number_;
  }

  // The result starts at text_end, above the parameter records. Once they are read back, it is
  // moved down over them. With saved_text 100 and 6 bytes of records, text_end is 106; a result
  // "HI" ends at 108, moves to 100, and the arena top becomes 102.
  void call_string() {
    std::uint32_t saved_numbers = 0, saved_text = 0;
    const Function& function = bind_arguments(true, saved_numbers, saved_text);
    const std::uint32_t text_end = arena_top_;
    run_body(function);
    const std::uint32_t length = arena_top_ - text_end;
    restore_parameters(function, saved_numbers, saved_text, text_end);
    std::memmove(arena_.data() + saved_text, arena_.data() + text_end, length);
    arena_top_ = saved_text + length;
  }

  // ---- the control stack ----

  void push_frame(FrameKind kind, std::size_t cost) {
    // A frame needs both a free vector entry and its memory cost; either shortage is MEMORY FULL.
    if (frames_used_ == frames_.size()) fail(ErrorCode::memory_full);
    take_memory(cost);
    Frame& frame = frames_[frames_used_++];
    frame.kind = kind;
    frame.resume = pc_;
    frame.resume_line = line_;
  }

  void pop_frame() {
    // Gives back exactly what push_frame charged for a frame of this kind.
    const Frame& frame = frames_[--frames_used_];
    variables_.give_back(frame.kind == FrameKind::gosub      ? gosub_cost
                         : frame.kind == FrameKind::for_loop ? for_cost()
                                                             : function_cost);
  }

  // The FOR frame holds a limit and a step: with a stored number size of n bytes it costs 2n + 8.
  std::size_t for_cost() const { return 2 * number_size_ + 8; }

  void gosub() {
    // The line number is taken before the frame is pushed, so RETURN goes on after it.
    const unsigned number = take_line_number();
    push_frame(FrameKind::gosub, gosub_cost);
    jump(number);
  }

  void return_statement() {
    // FOR frames above the nearest other frame are passed over and popped, so RETURN from inside a
    // loop in a subroutine drops those loops. If that nearest frame is a function frame, RETURN
    // gives the function's value instead.
    std::size_t at = frames_used_;
    while (at > 0 && frames_[at - 1].kind == FrameKind::for_loop) --at;
    if (at == 0) fail(ErrorCode::control_stack);
    if (frames_[at - 1].kind == FrameKind::function) {
      return_value(at - 1);
      return;
    }
    while (frames_used_ >= at) pop_frame();
    // The GOSUB frame was just popped, but its entry in the vector still holds the resume point.
    const Frame& frame = frames_[frames_used_];
    pc_ = frame.resume;
    line_ = frame.resume_line;
    jumped_ = true;
  }

  // The value is read after RETURN and must end the statement. Then the function's FOR frames and
  // its own frame are popped, and returned_ makes the nested run_loop return to run_body. A string
  // value is left at the arena top for call_string.
  void return_value(std::size_t frame) {
    // The function's kind decides the value's.
    if (frames_[frame].slot != 0) {
      string_expression();
    } else {
      result_number_ = numeric();
    }
    if (!at_statement_end()) fail(ErrorCode::syntax);
    while (frames_used_ > frame) pop_frame();
    returned_ = true;
  }

  // ---- statements ----

  void if_statement() {
    // A THEN part that jumps or returns is done. Otherwise any ELSE after it is skipped up to the
    // statement end. A false condition skips to this IF's ELSE, if there is one, and runs that
    // part instead.
    const bool holds = condition();
    expect_keyword(token::then);
    if (holds) {
      clause();
      if (jumped_ || returned_) return;
      if (take_keyword(token::else_)) skip_statement();
      return;
    }
    skip_then_clause();
    if (take_keyword(token::else_)) clause();
  }

  // THEN's or ELSE's part: a line to go to, or one statement.
  void clause() {
    if (token().kind == Kind::line_number) {
      jump(take_line_number());
      return;
    }
    // An empty THEN or ELSE part is allowed and does nothing.
    if (at_statement_end()) return;
    const Token& t = token();
    if (t.kind == Kind::keyword) {
      statement(t.byte);
    } else if (t.kind == Kind::name || t.kind == Kind::string_name) {
      assignment();
    } else {
      fail(ErrorCode::syntax);
    }
  }

  // Up to the ELSE that belongs to this IF, past those of IFs inside it.
  void skip_then_clause() {
    // Each ELSE is first given to the innermost open IF. In IF A THEN IF B THEN 10 ELSE 20 ELSE 30
    // with A false, the inner IF makes inner 1, the first ELSE takes it back to 0, and the second
    // ELSE stops the skip, so ELSE 30 runs.
    int inner = 0;
    for (;; ++pc_) {
      const Token& t = token();
      if (t.kind == Kind::separator || t.kind == Kind::line_end) return;
      if (t.kind != Kind::keyword) continue;
      if (t.byte == token::if_) ++inner;
      if (t.byte == token::else_ && inner-- == 0) return;
    }
  }

  void stop() {
    // STOP on the last line ends without a message; anywhere else it prints STOP IN LINE. Either
    // way the run ends as ended.
    if (line_ + 1 < lines_.size()) print_stop(line_number());
    outcome_ = {Ending::ended, line_number()};
    throw Halt{};
  }

  void line_statement() {
    const long long width = whole(numeric());
    // The width must lie between narrowest_width and widest_width, inclusive.
    if (width < narrowest_width || width > widest_width) fail(ErrorCode::out_of_bounds);
    console_.set_width(static_cast<unsigned>(width));
  }

  void errset() {
    // ERRSET with nothing after it disarms the trap.
    if (at_statement_end()) {
      trap_armed_ = false;
      return;
    }
    const unsigned trap_line = take_line_number();
    expect_character(',');
    const Target line = target();
    expect_character(',');
    const Target code = target();
    // Both targets must be numeric, or it is a TYPE error. The trap keeps pointers to their
    // storage and writes to them when an error is trapped.
    if (line.is_string || code.is_string) fail(ErrorCode::type);
    trap_target_ = trap_line;
    trap_line_ = line.number;
    trap_code_ = code.number;
    trap_armed_ = true;
  }

  void on_statement() {
    if (string_starts()) fail(ErrorCode::type);
    // The choice is truncated, and a negative one is OUT OF BOUNDS. In ON 2 GOTO 100,200,300 the
    // second number, 200, is taken, and the numbers after it are not read. A choice of 0, or one
    // past the end of the list, reaches the end of the list and is SYNTAX.
    const long long choice = whole(numeric());
    expect_keyword(token::goto_);
    if (choice < 0) fail(ErrorCode::out_of_bounds);
    long long position = 0;
    for (;;) {
      const unsigned number = take_line_number();
      if (++position == choice) {
        jump(number);
        return;
      }
      if (!take_character(',')) break;
    }
    fail(ErrorCode::syntax);
  }

  void restore() {
    // Without a line number, READ starts again from the program's first DATA. With one, it starts
    // from that line.
    data_at_ = 0;
    data_line_ = 0;
    in_data_ = false;
    data_after_comma_ = false;
    if (token().kind == Kind::line_number) {
      const int index = code_.line_index(take_line_number());
      if (index < 0) fail(ErrorCode::line_number);
      data_line_ = static_cast<std::uint32_t>(index);
      data_at_ = lines_[data_line_].first;
    }
  }

  void dim() {
    do {
      // A string name with one size sets the string's capacity; a numeric name with subscripts
      // makes an array.
      const Token t = token();
      ++pc_;
      std::array<long long, most_dimensions> bounds{};
      if (t.kind == Kind::string_name) {
        expect_keyword(token::parenthesis);
        const long long length = whole(numeric());
        expect_character(')');
        check(variables_.dimension_string(t.value, length));
      } else if (t.kind == Kind::name) {
        const std::size_t count = subscripts(bounds);
        check(variables_.dimension_array(t.value, {bounds.data(), count}));
      } else {
        fail(ErrorCode::syntax);
      }
    } while (take_character(','));
  }

  // ---- FOR and NEXT ----

  void for_statement() {
    // An array element as the loop variable is SYNTAX. The start value is stored before the limit
    // and step are evaluated, so they can use it.
    const std::uint32_t for_at = pc_ - 1;
    if (token().kind != Kind::name ||
        (token_at(pc_ + 1).kind == Kind::keyword && token_at(pc_ + 1).byte == token::parenthesis))
      fail(ErrorCode::syntax);
    const std::uint16_t slot = static_cast<std::uint16_t>(tokens_[pc_++].value);
    expect_keyword(token::equal);
    variables_.scalar(slot) = numeric();
    expect_keyword(token::to);
    const Number limit = numeric();
    Number step = one_;
    if (take_keyword(token::step)) step = numeric();
    if (!at_statement_end()) fail(ErrorCode::syntax);
    // Missing NEXT is found when the FOR runs, even if the loop would run its body.
    const std::uint32_t next = matching_next(for_at, slot);
    if (next == no_next) fail(ErrorCode::missing_next);
    // A loop already past its limit, as in FOR I=5 TO 1, runs no pass: the run goes on after the
    // matching NEXT statement, skipping the NEXT's variable and whatever follows it in that
    // statement.
    if (past_limit(variables_.scalar(slot), limit, step)) {
      line_ = line_of(next);
      pc_ = next + 1;
      if (pc_ < tokens_.size() && token().kind == Kind::name) ++pc_;
      skip_statement();
      return;
    }
    drop_loop(slot);
    push_frame(FrameKind::for_loop, for_cost());
    Frame& frame = frames_[frames_used_ - 1];
    frame.slot = slot;
    frame.limit = limit;
    frame.step = step;
  }

  // A negative step ends the loop when the value falls below the limit; any other step, zero
  // included, ends it when the value rises above the limit. So STEP 0 with the start at or below
  // the limit never ends.
  bool past_limit(const Number& value, const Number& limit, const Number& step) const {
    const int order = arithmetic_.compare(value, limit);
    return arithmetic_.is_negative(step) ? order < 0 : order > 0;
  }

  // A second FOR on a variable already looping replaces that loop.
  void drop_loop(std::uint16_t slot) {
    // Only the FOR frames on top are searched, and the search stops at the first GOSUB or function
    // frame. The loop found is popped together with any loops above it.
    for (std::size_t at = frames_used_; at > 0; --at) {
      const Frame& frame = frames_[at - 1];
      if (frame.kind != FrameKind::for_loop) return;
      if (frame.slot == slot) {
        while (frames_used_ >= at) pop_frame();
        return;
      }
    }
  }

  // The NEXT a FOR is closed by, looked for in the text after it, once.
  std::uint32_t matching_next(std::uint32_t for_at, std::uint16_t slot) {
    // The result, no_next included, is cached in side_ of the FOR token. depth counts FORs opened
    // after this one. A named NEXT matches when its variable is this loop's; a named NEXT for
    // another variable, or a bare NEXT while depth is nonzero, closes an inner FOR. A bare NEXT at
    // depth 0 matches.
    std::uint32_t& cached = side_[for_at];
    if (cached != unknown) return cached;
    cached = no_next;
    int depth = 0;
    for (std::uint32_t at = for_at + 1; at < tokens_.size(); ++at) {
      const Token& t = tokens_[at];
      if (t.kind != Kind::keyword) continue;
      if (t.byte == token::for_) ++depth;
      if (t.byte != token::next) continue;
      const Token& after = tokens_[at + 1];
      if (after.kind == Kind::name) {
        if (after.value == slot) return cached = at;
        if (depth > 0) --depth;
      } else if (depth == 0) {
        return cached = at;
      } else {
        --depth;
      }
    }
    return cached;
  }

  void next_statement() {
    // NEXT must close the innermost frame, and that frame must be a FOR. A named NEXT for another
    // variable is CONTROL STACK.
    if (frames_used_ == 0 || frames_[frames_used_ - 1].kind != FrameKind::for_loop)
      fail(ErrorCode::control_stack);
    Frame& frame = frames_[frames_used_ - 1];
    if (token().kind == Kind::name) {
      if (token().value != frame.slot) fail(ErrorCode::control_stack);
      ++pc_;
      // In NEXT I,J only the innermost loop is stepped; the rest of the statement is skipped.
      if (is_character(',')) skip_statement();
    }
    Number& value = variables_.scalar(frame.slot);
    Number stepped;
    check(arithmetic_.add(value, frame.step, stepped));
    value = stepped;
    if (past_limit(value, frame.limit, frame.step)) {
      pop_frame();
      return;
    }
    pc_ = frame.resume;
    line_ = frame.resume_line;
    jumped_ = true;
  }

  void exit_statement() {
    const unsigned number = take_line_number();
    // EXIT pops only the innermost frame, which must be a FOR, and then jumps; a line number that
    // does not exist is a LINE NUMBER error after the pop.
    if (frames_used_ == 0 || frames_[frames_used_ - 1].kind != FrameKind::for_loop)
      fail(ErrorCode::control_stack);
    pop_frame();
    jump(number);
  }

  // ---- READ and DATA ----

  // Moves the DATA pointer to the next item; false when there is none.
  bool find_item() {
    for (;;) {
      // At the end of a DATA statement's items, a comma just before it means an empty last item,
      // which is a READ error reported at the DATA line.
      if (in_data_) {
        const Token& t = tokens_[data_at_];
        if (t.kind != Kind::separator && t.kind != Kind::line_end) return true;
        // DATA 1, holds an empty item at its end.
        if (data_after_comma_) fail_at_data(ErrorCode::read);
        in_data_ = false;
      }
      for (; data_at_ < tokens_.size(); ++data_at_) {
        const Token& t = tokens_[data_at_];
        // data_line_ follows the scan line by line, so that errors during READ report the DATA's
        // line rather than the READ's.
        if (t.kind == Kind::line_end && data_line_ + 1 < lines_.size() &&
            lines_[data_line_ + 1].first == data_at_ + 1)
          ++data_line_;
        if (t.kind == Kind::keyword && t.byte == token::data) {
          ++data_at_;
          in_data_ = true;
          break;
        }
      }
      if (!in_data_) return false;
    }
  }

  // Errors in a DATA item report the DATA's line number rather than the current line.
  [[noreturn]] void fail_at_data(ErrorCode code) const {
    throw BasicError{code, lines_[data_line_].number};
  }

  // A quoted item only fills a string variable; otherwise it is a READ error. For a number, one
  // sign token may come first. An empty item (DATA 1,,2) is READ. A non-number, or a number read
  // into a string, is SYNTAX. After the item, any tokens are passed over up to the next comma, and
  // that comma is remembered for the empty-item check.
  void read_item(const Target& to) {
    if (!find_item()) fail(ErrorCode::read);
    data_after_comma_ = false;
    const Token& t = tokens_[data_at_];
    if (t.kind == Kind::text) {
      if (!to.is_string) fail_at_data(ErrorCode::read);
      assign(to, code_.text(t.value), t.length);
      ++data_at_;
    } else {
      bool negative = false;
      std::uint32_t at = data_at_;
      if (tokens_[at].kind == Kind::keyword &&
          (tokens_[at].byte == token::minus || tokens_[at].byte == token::plus))
        negative = tokens_[at++].byte == token::minus;
      const Token& n = tokens_[at];
      if (n.kind == Kind::character && n.byte == ',') fail_at_data(ErrorCode::read);
      if (n.kind != Kind::number || to.is_string) fail_at_data(ErrorCode::syntax);
      const Number value = code_.number(n.value);
      *to.number = negative ? arithmetic_.negate(value) : value;
      data_at_ = at + 1;
    }
    // What follows an item up to the next comma is passed over.
    for (;; ++data_at_) {
      const Token& rest = tokens_[data_at_];
      if (rest.kind == Kind::separator || rest.kind == Kind::line_end) {
        // Only a line end leaves the DATA statement here; at a separator in_data_ stays set, and
        // find_item clears it on the next READ.
        if (rest.kind == Kind::line_end) in_data_ = false;
        return;
      }
      if (rest.kind == Kind::character && rest.byte == ',') {
        ++data_at_;
        data_after_comma_ = true;
        return;
      }
    }
  }

  void read_statement() {
    do read_item(target());
    while (take_character(','));
  }

  // ---- PRINT ----

  void print() {
    // A format in the statement applies only to this statement unless it is marked `keep`, which
    // makes it the default for later PRINT and STR$ calls.
    PrintFormat format = default_format_;
    if (at_statement_end()) {
      console_.new_line();
      return;
    }
    bool printed = false;
    for (;;) {
      printed = print_item(format) || printed;
      if (!take_character(',')) break;
      if (at_statement_end()) return;
    }
    // A trailing comma returns early without a new line, and a statement holding only formats
    // prints no new line either.
    if (printed) console_.new_line();
  }

  // One item; false for a format, which prints nothing.
  bool print_item(PrintFormat& format) {
    const Token& t = token();
    if (t.kind == Kind::format) {
      ++pc_;
      std::size_t used = 0;
      PrintFormat parsed;
      const NumberError error =
          parse_format(std::string_view(code_.text(t.value), t.length), used, parsed);
      // A format that does not parse, or has text left after it, ends the line before the SYNTAX
      // error. Other format errors go through check() after that.
      if (error == NumberError::syntax || (error == NumberError::none && used != t.length)) {
        console_.new_line();
        fail(ErrorCode::syntax);
      }
      check(error);
      format = parsed;
      if (parsed.keep) default_format_ = parsed;
      return false;
    }
    if (t.kind == Kind::keyword && t.byte == token::tab) {
      ++pc_;
      const long long column = whole(argument());
      if (column < 0 || column > static_cast<long long>(longest_tab))
        fail(ErrorCode::out_of_bounds);
      console_.tab(static_cast<unsigned long>(column));
      return true;
    }
    if (string_starts()) {
      const Str s = string_expression();
      console_.text(arena_.data() + s.at, s.length);
      // A string item is printed, then its arena space is released.
      arena_top_ = s.at;
      return true;
    }
    const Number value = numeric();
    PrintedNumber text{};
    std::size_t length = 0;
    // A format with a nonzero type shapes the number; otherwise format_free prints it.
    if (format.type != 0)
      check(format_number(arithmetic_, format, value, text.data(), length));
    else
      length = format_free(arithmetic_, value, text.data());
    console_.number(text.data(), length);
    return true;
  }

  // ---- INPUT ----

  [[noreturn]] void input_stopped(Console::Read read) {
    // The end of input ends the run as input_ended. An interruption ends it as interrupted and
    // prints STOP IN LINE.
    outcome_ = {read == Console::Read::end ? Ending::input_ended : Ending::interrupted,
                line_number()};
    if (read == Console::Read::interrupted) print_stop(line_number());
    throw Halt{};
  }

  void input() {
    bool keep_line = false;
    // A leading numeric literal equal to 1 is taken as a flag and passed to every read_line call
    // of this INPUT.
    if (token().kind == Kind::number &&
        arithmetic_.compare(code_.number(token().value), one_) == 0) {
      keep_line = true;
      ++pc_;
    }
    const char* prompt = "?";
    std::size_t prompt_length = 1;
    // A prompt string must be followed by a comma; without one, "?" is the prompt.
    if (token().kind == Kind::text) {
      prompt = code_.text(token().value);
      prompt_length = token().length;
      ++pc_;
      expect_character(',');
    }
    // The variables are taken from the statement as the replies come, so
    // that a fault among them shows after the replies before it were read.
    const std::uint32_t first_target = pc_;
    for (;;) {
      pc_ = first_target;
      console_.text(prompt, prompt_length);
      if (take_replies(keep_line)) {
        if (!at_statement_end()) fail(ErrorCode::syntax);
        return;
      }
      // A bad reply raises an INPUT error when a trap is armed. Otherwise the retype message is
      // printed and every variable is asked for again with "?". Variables filled before the bad
      // reply keep their values until they are filled again.
      if (trap_armed_) fail(ErrorCode::input);
      console_.end_line();
      static constexpr char retype[] = " INPUT ERROR-RETYPE ";
      console_.text(retype, sizeof retype - 1);
      console_.new_line();
      prompt = "?";
      prompt_length = 1;
    }
  }

  // The only result that comes back is a line; the others end the run in input_stopped.
  Console::Read read_reply(bool keep_line) {
    const Console::Read read = console_.read_line(keep_line);
    if (read != Console::Read::line) input_stopped(read);
    return read;
  }

  // False where the replies are not what the variables take: a number
  // that is not one, a value too many, a comma at the end.
  bool take_replies(bool keep_line) {
    read_reply(keep_line);
    std::size_t at = 0;
    for (bool first = true;; first = false) {
      if (!first) {
        if (!take_character(',')) return at == console_.reply_length();
        if (at == console_.reply_length()) {
          console_.text("??", 2);
          read_reply(keep_line);
          at = 0;
        } else if (console_.reply()[at] == ',') {
          ++at;
        } else {
          return false;
        }
      }
      const Target to = target();
      const char* reply = console_.reply();
      const std::size_t size = console_.reply_length();
      if (to.is_string) {
        assign(to, reply + at, size - at);
        at = size;
        continue;
      }
      bool negative = false;
      std::size_t start = at;
      if (start < size && (reply[start] == '-' || reply[start] == '+'))
        negative = reply[start++] == '-';
      std::size_t used = 0;
      Number value;
      if (arithmetic_.parse(std::string_view(reply + start, size - start), used, value) !=
              NumberError::none ||
          used == 0)
        return false;
      at = start + used;
      // After a number, the reply must end or go on with a comma that is not its last character.
      // So "3," is refused.
      if (at < size && (reply[at] != ',' || at + 1 == size)) return false;
      *to.number = negative ? arithmetic_.negate(value) : value;
    }
  }

  // ---- state ----

  const Code& code_;
  // Token indexes such as pc_ and `resume` index this span, and line indexes such as line_ index
  // lines_.
  std::span<const Token> tokens_;
  std::span<const CodeLine> lines_;
  const Arithmetic& arithmetic_;
  Console& console_;
  Random random_;
  // The byte size of one stored number at this precision; it sets what a FOR frame costs.
  const std::size_t number_size_;
  // Kept as a number for comparisons, default FOR steps and true results.
  Number one_;

  // pc_ is the current token and line_ the index of its line. jumped_ and returned_ are cleared at
  // each step and set by statements that move pc_ or end a function call.
  std::uint32_t pc_ = 0;
  std::uint32_t line_ = 0;
  bool jumped_ = false;
  bool returned_ = false;
  unsigned long long steps_ = 0;
  unsigned long long step_limit_ = 0;
  Outcome outcome_;

  static constexpr std::size_t most_depth = 1000;
  // depth_ bounds expression nesting; function_depth_ counts active user function calls.
  std::size_t depth_ = 0;
  std::size_t function_depth_ = 0;

  Variables variables_;
  // Numeric functions in the first name_slots entries and string functions in the second.
  std::array<Function, 2 * name_slots> functions_{};
  // Scratch string space; arena_top_ is the first free byte, and each statement moves it back once
  // its strings are used.
  std::vector<char> arena_;
  std::uint32_t arena_top_ = 0;
  // Only the first frames_used_ entries are live; the entry just above them can still be read
  // after a pop.
  std::vector<Frame> frames_;
  std::size_t frames_used_ = 0;
  // Saved values of numeric parameters, a stack whose top is numbers_saved_.
  std::vector<Number> saved_numbers_;
  std::uint32_t numbers_saved_ = 0;
  // For a FOR token its NEXT, for a DEF where a run that meets it goes on.
  std::vector<std::uint32_t> side_;
  // Where a numeric function's value waits between the body and call_numeric.
  Number result_number_;

  // A type of 0 means no kept format.
  PrintFormat default_format_;

  // The ERRSET state: the line to jump to and pointers to the two variables that receive the line
  // number and error code.
  bool trap_armed_ = false;
  unsigned trap_target_ = 0;
  Number* trap_line_ = nullptr;
  Number* trap_code_ = nullptr;

  // The READ position: a token index, the line that holds it, whether it is inside a DATA
  // statement, and whether the last item ended with a comma.
  std::uint32_t data_at_ = 0;
  std::uint32_t data_line_ = 0;
  bool in_data_ = false;
  bool data_after_comma_ = false;
};

Interpreter::Interpreter(const Code& code, const Arithmetic& arithmetic, Console& console)
    : machine_(std::make_unique<Machine>(code, arithmetic, console)) {}

Interpreter::~Interpreter() = default;

// A step_limit of 0 runs without a limit.
Outcome Interpreter::run(unsigned long long step_limit) { return machine_->run(step_limit); }

// Walks every token once and counts line ends to know the line. A READ, PRINT, !, INPUT or LINE
// followed by "#" counts as file use on a channel. File keywords and machine-access keywords are
// flagged by kind. The first hit fills `found` and returns true, with ! reported as PRINT.
bool find_unsupported(const Code& code, Unsupported& found) {
  const auto tokens = code.tokens();
  const auto lines = code.lines();
  std::size_t line = 0;
  for (std::size_t at = 0; at < tokens.size(); ++at) {
    const Token& t = tokens[at];
    if (t.kind == Kind::line_end) {
      ++line;
      continue;
    }
    if (t.kind != Kind::keyword) continue;
    const bool device = (t.byte == token::read || t.byte == token::print || t.byte == token::bang ||
                         t.byte == token::input || t.byte == token::line) &&
                        at + 1 < tokens.size() && tokens[at + 1].kind == Kind::character &&
                        tokens[at + 1].byte == '#';
    bool files = device;
    bool machine = false;
    switch (t.byte) {
      case token::open:
      case token::close:
      case token::write:
      case token::chain:
      case token::destroy:
      case token::create:
      case token::noendmark:
      case token::file:
      case token::filesize:
      case token::fileptr:
      case token::typ:
        files = true;
        break;
      case token::out:
      case token::fill:
      case token::call:
      case token::inp:
      case token::exam:
      case token::memset:
        machine = true;
        break;
      default:
        break;
    }
    if (!files && !machine) continue;
    found.line = lines[line].number;
    found.keyword = keyword_text(t.byte == token::bang ? token::print : t.byte);
    found.channel = device;
    found.needs_files = files;
    return true;
  }
  return false;
}

}  // namespace basic::run
