#include "basic/interpreter.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "basic/keywords.h"
#include "basic/number_format.h"

namespace basic::run {
namespace {

// The statement and function tokens of the keyword table.
namespace key {
inline constexpr unsigned char let = 0x80, for_ = 0x81, print = 0x82, next = 0x83, if_ = 0x84,
                               read = 0x85, input = 0x86, data = 0x87, goto_ = 0x88,
                               gosub = 0x89, return_ = 0x8A, dim = 0x8B, stop = 0x8C,
                               end = 0x8D, restore = 0x8E, rem = 0x8F, fn = 0x90, def = 0x91,
                               bang = 0x92, on = 0x93, out = 0x94, fill = 0x95, exit = 0x96,
                               open = 0x97, close = 0x98, write = 0x99, chain = 0x9B,
                               line = 0x9C, destroy = 0x9D, create = 0x9E, errset = 0x9F,
                               memset = 0xA2, step = 0xB0, to = 0xB1, then = 0xB2, tab = 0xB3,
                               else_ = 0xB4, chr = 0xB5, asc = 0xB6, val = 0xB7, str = 0xB8,
                               noendmark = 0xB9, inchar = 0xBA, file = 0xBB, filesize = 0xBD,
                               fileptr = 0xBE, sqrt = 0xC4, int_ = 0xC6, sgn = 0xCA,
                               sin = 0xCB, len = 0xCC, call = 0xCD, rnd = 0xCE, atn = 0xD2,
                               free = 0xD8, inp = 0xD9, exam = 0xDA, abs = 0xDB, cos = 0xDC,
                               log = 0xDD, exp = 0xDE, typ = 0xDF;
}  // namespace key

enum class ErrorCode : std::uint8_t {
  arg, dimension, out_of_bounds, type, format, line_number, file, divide_zero, syntax, read,
  input, arg_mismatch, numeric_ov, indefinite_value, missing_next, function_def, memory_full,
  control_stack, double_def, no_program,
};

struct ErrorInfo {
  const char* text;
  int code;  // the ERRSET code; 0 for an error the trap can't catch
};

constexpr std::array<ErrorInfo, 20> errors{{
    {"ARG", 1}, {"DIMENSION", 2}, {"OUT OF BOUNDS", 3}, {"TYPE", 4}, {"FORMAT", 5},
    {"LINE NUMBER", 6}, {"FILE", 7}, {"DIVIDE ZERO", 9}, {"SYNTAX", 10}, {"READ", 11},
    {"INPUT", 12}, {"ARG MISMATCH", 13}, {"NUMERIC OV", 14}, {"INDEFINITE VALUE", 19},
    {"MISSING NEXT", 0}, {"FUNCTION DEF", 0}, {"MEMORY FULL", 0}, {"CONTROL STACK", 0},
    {"DOUBLE DEF", 0}, {"NO PROGRAM", 0},
}};

const ErrorInfo& info(ErrorCode code) { return errors[static_cast<std::size_t>(code)]; }

struct BasicError {
  ErrorCode code;
  unsigned line;
};

// Thrown when the run is over for another reason than an error.
struct Halt {};

constexpr std::size_t most_dimensions = 10;
constexpr std::size_t most_parameters = 16;
constexpr std::size_t most_function_depth = 200;
constexpr std::size_t arena_size = 256 * 1024;
constexpr std::size_t largest_block = 65'535;  // what one DIM may ask for
constexpr unsigned default_string_length = 10;
constexpr unsigned default_array_bound = 10;
constexpr unsigned long longest_tab = 255;

struct StringVar {
  std::uint32_t offset = 0;
  std::uint32_t capacity = 0;  // 0: not made yet
  std::uint32_t length = 0;
};

struct ArrayVar {
  std::uint32_t offset = 0;
  std::uint32_t count = 0;  // 0: not made yet
  std::uint8_t dimensions = 0;
  std::array<std::uint32_t, most_dimensions> bounds{};
};

enum class FrameKind : std::uint8_t { gosub, for_loop, function };

struct Frame {
  FrameKind kind = FrameKind::gosub;
  std::uint16_t slot = 0;        // the loop's variable
  std::uint32_t resume = 0;      // token to go on from
  std::uint32_t resume_line = 0;
  Number limit;
  Number step;
};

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

ErrorCode error_of(NumberError error) {
  switch (error) {
    case NumberError::numeric_overflow: return ErrorCode::numeric_ov;
    case NumberError::divide_zero: return ErrorCode::divide_zero;
    case NumberError::out_of_bounds: return ErrorCode::out_of_bounds;
    case NumberError::indefinite_value: return ErrorCode::indefinite_value;
    case NumberError::format: return ErrorCode::format;
    case NumberError::syntax:
    case NumberError::none: break;
  }
  return ErrorCode::syntax;
}

bool is_string_function(unsigned char byte) {
  return byte == key::chr || byte == key::str || byte == key::inchar;
}

}  // namespace

class Interpreter::Machine {
 public:
  Machine(const Code& code, const Arithmetic& arithmetic, Console& console)
      : code_(code),
        tokens_(code.tokens()),
        lines_(code.lines()),
        arithmetic_(arithmetic),
        console_(console),
        number_size_(arithmetic.digits() / 2 + 1) {
    free_ = code.stored_size() < machine_memory ? machine_memory - code.stored_size() : 0;
    numbers_.resize(free_ / number_size_ + default_array_bound + 1);
    strings_.resize(free_ + default_string_length);
    arena_.resize(arena_size);
    frames_.resize(free_ / gosub_cost + 2);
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
      char message[64];
      const int length =
          error.code == ErrorCode::no_program
              ? std::snprintf(message, sizeof message, "%s ERROR", info(error.code).text)
              : std::snprintf(message, sizeof message, "%s ERROR IN LINE %u",
                              info(error.code).text, error.line);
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
  static constexpr std::uint32_t unknown = 0xFFFFFFFF;
  static constexpr std::uint32_t no_next = 0xFFFFFFFE;
  static constexpr std::size_t gosub_cost = 6;

  // ---- where the run stands ----

  const Token& token() const { return tokens_[pc_]; }
  const Token& token_at(std::size_t at) const { return tokens_[at]; }
  unsigned line_number() const { return lines_[line_].number; }

  [[noreturn]] void fail(ErrorCode code) const { throw BasicError{code, line_number()}; }
  void check(NumberError error) const {
    if (error != NumberError::none) fail(error_of(error));
  }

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
    return kind == Kind::separator || kind == Kind::line_end || is_keyword(key::else_);
  }
  void skip_statement() {
    while (token().kind != Kind::separator && token().kind != Kind::line_end) ++pc_;
  }

  void jump_to_line(std::size_t index) {
    line_ = static_cast<std::uint32_t>(index);
    pc_ = lines_[index].first;
    jumped_ = true;
  }
  void jump(unsigned number) {
    const int index = code_.line_index(number);
    if (index < 0) fail(ErrorCode::line_number);
    jump_to_line(static_cast<std::size_t>(index));
  }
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
          const std::uint32_t line = line_;
          step();
          if (returned_) {
            returned_ = false;
            return;
          }
          if (interrupted != 0) halt_at(Ending::interrupted, line);
          if (step_limit_ != 0 && ++steps_ > step_limit_) halt_at(Ending::step_limit, line);
        }
      } catch (const BasicError& error) {
        if (!trap(error)) throw;
        arena_top_ = arena_mark;
        depth_ = depth;
        function_depth_ = function_depth;
        numbers_saved_ = numbers_saved;
      }
    }
  }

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

  bool trap(const BasicError& error) {
    if (!trap_armed_ || info(error.code).code == 0) return false;
    trap_armed_ = false;
    *trap_line_ = arithmetic_.from_integer(error.line);
    *trap_code_ = arithmetic_.from_integer(info(error.code).code);
    jump(trap_target_);
    return true;
  }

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
      case Kind::separator: ++pc_; return;
      case Kind::name:
      case Kind::string_name: assignment(); break;
      case Kind::keyword: statement(t.byte); break;
      default: fail(ErrorCode::syntax);
    }
    if (jumped_ || returned_) return;
    if (token().kind != Kind::separator && token().kind != Kind::line_end)
      fail(ErrorCode::syntax);
  }

  void statement(unsigned char byte) {
    ++pc_;
    switch (byte) {
      case key::let: assignment(); return;
      case key::print:
      case key::bang: print(); return;
      case key::input: input(); return;
      case key::if_: if_statement(); return;
      case key::goto_: jump(take_line_number()); return;
      case key::gosub: gosub(); return;
      case key::return_: return_statement(); return;
      case key::for_: for_statement(); return;
      case key::next: next_statement(); return;
      case key::exit: exit_statement(); return;
      case key::on: on_statement(); return;
      case key::read: read_statement(); return;
      case key::data: skip_statement(); return;
      case key::restore: restore(); return;
      case key::dim: dim(); return;
      case key::rem: skip_statement(); return;
      case key::def: pass_definition(); return;
      case key::fn: fnend(); return;
      case key::end:
        outcome_ = {Ending::ended, line_number()};
        throw Halt{};
      case key::stop: stop(); return;
      case key::line: line_statement(); return;
      case key::errset: errset(); return;
      default: fail(ErrorCode::syntax);
    }
  }

  // ---- numbers ----

  Number numeric() { return or_level(); }

  bool truth(const Number& a) const { return !arithmetic_.is_zero(a); }
  Number boolean(bool value) const { return value ? one_ : Arithmetic::zero(); }

  Number or_level() {
    Number a = and_level();
    while (take_keyword(op::or_)) {
      const Number b = and_level();
      a = boolean(truth(a) || truth(b));
    }
    return a;
  }

  Number and_level() {
    Number a = relation_level();
    while (take_keyword(op::and_)) {
      const Number b = relation_level();
      a = boolean(truth(a) && truth(b));
    }
    return a;
  }

  static bool is_relation(const Token& t) {
    if (t.kind != Kind::keyword) return false;
    switch (t.byte) {
      case op::equal:
      case op::not_equal:
      case op::less:
      case op::greater:
      case op::less_equal:
      case op::greater_equal: return true;
      default: return false;
    }
  }

  static bool holds(unsigned char relation, int order) {
    switch (relation) {
      case op::equal: return order == 0;
      case op::not_equal: return order != 0;
      case op::less: return order < 0;
      case op::greater: return order > 0;
      case op::less_equal: return order <= 0;
      default: return order >= 0;
    }
  }

  Number relation_level() {
    Number a = sum_level();
    while (is_relation(token())) {
      const unsigned char relation = tokens_[pc_++].byte;
      const Number b = sum_level();
      a = boolean(holds(relation, arithmetic_.compare(a, b)));
    }
    return a;
  }

  Number sum_level() {
    Number a = product_level();
    for (;;) {
      if (take_keyword(op::plus)) {
        const Number b = product_level();
        Number sum;
        check(arithmetic_.add(a, b, sum));
        a = sum;
      } else if (take_keyword(op::minus)) {
        const Number b = product_level();
        Number difference;
        check(arithmetic_.subtract(a, b, difference));
        a = difference;
      } else {
        return a;
      }
    }
  }

  Number product_level() {
    Number a = power_level();
    for (;;) {
      if (take_keyword(op::times)) {
        const Number b = power_level();
        Number product;
        check(arithmetic_.multiply(a, b, product));
        a = product;
      } else if (take_keyword(op::divide)) {
        const Number b = power_level();
        Number quotient;
        check(arithmetic_.divide(a, b, quotient));
        a = quotient;
      } else {
        return a;
      }
    }
  }

  Number power_level() {
    Number a = unary();
    while (take_keyword(op::power)) {
      const Number b = unary();
      Number power;
      check(arithmetic_.power(a, b, power));
      a = power;
    }
    return a;
  }

  // Of a row of NOTs and minus signs before a value only the last one acts,
  // as the interpreter was seen to do: NOT -2 is -2, -NOT 0 is 1, NOT NOT 3
  // is 0.
  Number unary() {
    unsigned char last = 0;
    while (token().kind == Kind::keyword &&
           (token().byte == op::not_ || token().byte == op::minus || token().byte == op::plus))
      last = tokens_[pc_++].byte;
    const Number a = primary();
    if (last == op::minus) return arithmetic_.negate(a);
    if (last == op::not_) return boolean(!truth(a));
    return a;
  }

  void enter() {
    if (++depth_ > most_depth) fail(ErrorCode::memory_full);
  }
  void leave() { --depth_; }

  Number primary() {
    const Token& t = token();
    switch (t.kind) {
      case Kind::number: ++pc_; return code_.number(t.value);
      case Kind::name: return *numeric_place();
      case Kind::keyword: break;
      case Kind::string_name:
      case Kind::text: fail(ErrorCode::type);
      default: fail(ErrorCode::syntax);
    }
    if (t.byte == op::open) {
      ++pc_;
      enter();
      const Number a = numeric();
      leave();
      expect_character(')');
      return a;
    }
    if (t.byte == key::fn) {
      if (token_at(pc_ + 1).kind == Kind::string_name) fail(ErrorCode::type);
      ++pc_;
      return call_numeric();
    }
    if (is_string_function(t.byte)) fail(ErrorCode::type);
    ++pc_;
    return function(t.byte);
  }

  Number argument() {
    expect_keyword(op::open);
    enter();
    const Number a = numeric();
    leave();
    expect_character(')');
    return a;
  }

  Number function(unsigned char byte) {
    Number out;
    switch (byte) {
      case key::int_: return arithmetic_.int_part(argument());
      case key::abs: return arithmetic_.absolute(argument());
      case key::sgn: return arithmetic_.sign(argument());
      case key::sqrt: check(arithmetic_.square_root(argument(), out)); return out;
      case key::log: check(arithmetic_.logarithm(argument(), out)); return out;
      case key::exp: check(arithmetic_.exponential(argument(), out)); return out;
      case key::sin: check(arithmetic_.sine(argument(), out)); return out;
      case key::cos: check(arithmetic_.cosine(argument(), out)); return out;
      case key::atn: check(arithmetic_.arctangent(argument(), out)); return out;
      case key::rnd: check(random_.next(arithmetic_, argument(), out)); return out;
      case key::free: argument(); return arithmetic_.from_integer(static_cast<long long>(free_));
      case key::len: return length_of();
      case key::asc: {
        const Str s = string_argument();
        arena_top_ = s.at;
        if (s.length == 0) fail(ErrorCode::out_of_bounds);
        return arithmetic_.from_integer(static_cast<unsigned char>(arena_[s.at]));
      }
      case key::val: return value_of(string_argument());
      default: fail(ErrorCode::syntax);
    }
  }

  // LEN takes a string variable or a substring of one, nothing else.
  Number length_of() {
    expect_keyword(op::open);
    if (token().kind != Kind::string_name) fail(ErrorCode::syntax);
    const std::uint16_t slot = static_cast<std::uint16_t>(tokens_[pc_++].value);
    StringVar& var = string_var(slot);
    std::uint32_t length = var.length;
    if (is_keyword(op::open)) {
      std::uint32_t first = 0, last = 0;
      substring_bounds(var, first, last);
      length = last - first;
    }
    expect_character(')');
    return arithmetic_.from_integer(length);
  }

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

  long long whole(const Number& a) const {
    long long out = 0;
    if (!arithmetic_.truncate(a, out)) fail(ErrorCode::out_of_bounds);
    return out;
  }

  // ---- variables ----

  StringVar& string_var(std::uint16_t slot) {
    StringVar& var = string_vars_[slot];
    if (var.capacity == 0) make_string(var, default_string_length);
    return var;
  }

  void take_memory(std::size_t bytes) {
    if (bytes > free_) fail(ErrorCode::memory_full);
    free_ -= bytes;
  }

  void make_string(StringVar& var, std::uint32_t capacity) {
    take_memory(capacity + 4);
    var.offset = strings_used_;
    var.capacity = capacity == 0 ? 1 : capacity;
    var.length = capacity;
    std::memset(strings_.data() + strings_used_, ' ', var.capacity);
    strings_used_ += var.capacity;
  }

  void make_array(ArrayVar& array, std::span<const std::uint32_t> bounds) {
    std::size_t count = 1;
    for (const std::uint32_t bound : bounds) {
      count *= std::size_t{bound} + 1;
      if (count * number_size_ > largest_block) fail(ErrorCode::out_of_bounds);
    }
    take_memory(count * number_size_ + 12 + 2 * bounds.size());
    array.offset = numbers_used_;
    array.count = static_cast<std::uint32_t>(count);
    array.dimensions = static_cast<std::uint8_t>(bounds.size());
    std::copy(bounds.begin(), bounds.end(), array.bounds.begin());
    std::fill_n(numbers_.begin() + numbers_used_, count, Arithmetic::zero());
    numbers_used_ += static_cast<std::uint32_t>(count);
  }

  // The number a name (and its subscripts) stands for; makes an array of
  // eleven on its first use without DIM.
  Number* numeric_place() {
    const std::uint16_t slot = static_cast<std::uint16_t>(tokens_[pc_++].value);
    if (!is_keyword(op::open)) return &scalars_[slot];
    ++pc_;
    std::array<std::uint32_t, most_dimensions> index{};
    std::size_t count = 0;
    do {
      enter();
      const long long value = whole(numeric());
      leave();
      if (count == most_dimensions) fail(ErrorCode::syntax);
      if (value < 0) fail(ErrorCode::out_of_bounds);
      index[count++] = value > 0xFFFFFFF ? 0xFFFFFFF : static_cast<std::uint32_t>(value);
    } while (take_character(','));
    expect_character(')');
    ArrayVar& array = arrays_[slot];
    if (array.count == 0) {
      if (count != 1) fail(ErrorCode::syntax);
      const std::array<std::uint32_t, 1> bound{default_array_bound};
      make_array(array, bound);
    }
    if (count != array.dimensions) fail(ErrorCode::syntax);
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (index[i] > array.bounds[i]) fail(ErrorCode::out_of_bounds);
      at = at * (std::size_t{array.bounds[i]} + 1) + index[i];
    }
    return &numbers_[array.offset + at];
  }

  // A(I,J) of a string: characters I to J, 1-based, within the current length.
  void substring_bounds(const StringVar& var, std::uint32_t& first, std::uint32_t& last) {
    expect_keyword(op::open);
    enter();
    const long long from = whole(numeric());
    long long to = var.length;
    if (take_character(',')) to = whole(numeric());
    leave();
    expect_character(')');
    if (from < 1 || to > var.length || to < from) fail(ErrorCode::out_of_bounds);
    first = static_cast<std::uint32_t>(from - 1);
    last = static_cast<std::uint32_t>(to);
  }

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
    if (is_keyword(op::open)) {
      out.substring = true;
      substring_bounds(var, out.first, out.last);
    }
    return out;
  }

  void assign(const Target& to, const char* text, std::size_t length) {
    StringVar& var = string_vars_[to.slot];
    char* place = strings_.data() + var.offset;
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
    expect_keyword(op::equal);
    if (!to.is_string) {
      *to.number = numeric();
      return;
    }
    const Str s = string_expression();
    assign(to, arena_.data() + s.at, s.length);
    arena_top_ = s.at;
  }

  // ---- strings ----

  bool string_starts() const {
    const Token& t = token();
    if (t.kind == Kind::text || t.kind == Kind::string_name) return true;
    if (t.kind != Kind::keyword) return false;
    if (is_string_function(t.byte)) return true;
    return t.byte == key::fn && token_at(pc_ + 1).kind == Kind::string_name;
  }

  void append(const char* text, std::size_t length) {
    if (length > arena_.size() - arena_top_) fail(ErrorCode::memory_full);
    std::memmove(arena_.data() + arena_top_, text, length);
    arena_top_ += static_cast<std::uint32_t>(length);
  }

  Str string_expression() {
    const std::uint32_t start = arena_top_;
    do string_primary();
    while (take_keyword(op::plus));
    return {start, arena_top_ - start};
  }

  Str string_argument() {
    expect_keyword(op::open);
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
      if (is_keyword(op::open)) substring_bounds(var, first, last);
      append(strings_.data() + var.offset + first, last - first);
      return;
    }
    if (t.kind != Kind::keyword) fail(ErrorCode::syntax);
    ++pc_;
    switch (t.byte) {
      case key::chr: {
        const long long code = whole(argument());
        if (code < 0) fail(ErrorCode::out_of_bounds);
        const char c = static_cast<char>(code & 0xFF);
        append(&c, 1);
        return;
      }
      case key::str: {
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
      case key::inchar: {
        argument();
        unsigned char key_pressed = 0;
        const Console::Read read = console_.read_key(key_pressed);
        if (read != Console::Read::line) input_stopped(read);
        const char c = static_cast<char>(key_pressed);
        append(&c, 1);
        return;
      }
      case key::fn:
        if (token().kind == Kind::string_name) {
          call_string();
          return;
        }
        break;
      default: break;
    }
    fail(ErrorCode::syntax);
  }

  int compare_strings(const Str a, const Str b) const {
    const int order = std::memcmp(arena_.data() + a.at, arena_.data() + b.at,
                                  std::min(a.length, b.length));
    if (order != 0) return order;
    return a.length < b.length ? -1 : a.length > b.length ? 1 : 0;
  }

  // An IF's condition: a number, or one comparison of two strings.
  bool condition() {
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
      const std::uint32_t end =
          line + 1 < lines_.size() ? lines_[line + 1].first : static_cast<std::uint32_t>(tokens_.size());
      for (std::uint32_t at = lines_[line].first; at < end; ++at)
        if (tokens_[at].kind == Kind::keyword && tokens_[at].byte == key::def &&
            (at == lines_[line].first || tokens_[at - 1].kind == Kind::separator))
          register_function(at);
    }
  }

  void register_function(std::uint32_t at) {
    pc_ = at + 1;
    expect_keyword(key::fn);
    if (token().kind != Kind::name && token().kind != Kind::string_name) fail(ErrorCode::syntax);
    const bool returns_string = token().kind == Kind::string_name;
    Function& function = function_of(returns_string, tokens_[pc_++].value);
    if (function.defined) fail(ErrorCode::double_def);
    Function made;
    made.defined = true;
    made.returns_string = returns_string;
    made.line = line_;
    expect_keyword(op::open);
    do {
      if (made.parameters == most_parameters) fail(ErrorCode::syntax);
      if (token().kind != Kind::name && token().kind != Kind::string_name) fail(ErrorCode::syntax);
      made.is_string[made.parameters] = token().kind == Kind::string_name;
      made.slot[made.parameters++] = static_cast<std::uint16_t>(tokens_[pc_++].value);
    } while (take_character(','));
    expect_character(')');
    if (take_keyword(op::equal)) {
      made.one_line = true;
      made.start = pc_;
      skip_statement();
      made.after = pc_;
    } else {
      if (token().kind != Kind::separator && token().kind != Kind::line_end)
        fail(ErrorCode::syntax);
      made.start = pc_;
      made.after = find_fnend(pc_);
    }
    side_[at] = made.after;
    function = made;
  }

  // Just after the FNEND that closes a function, or the program's last token.
  std::uint32_t find_fnend(std::uint32_t from) const {
    for (std::uint32_t at = from; at + 1 < tokens_.size(); ++at)
      if (tokens_[at].kind == Kind::keyword && tokens_[at].byte == key::fn &&
          tokens_[at + 1].kind == Kind::keyword && tokens_[at + 1].byte == key::end)
        return at + 2;
    return static_cast<std::uint32_t>(tokens_.size() - 1);
  }

  Function& function_of(bool returns_string, std::uint32_t slot) {
    return functions_[(returns_string ? name_slots : 0) + slot];
  }

  // A run that meets a DEF goes on after the function.
  void pass_definition() {
    const std::uint32_t after = side_[pc_ - 1];
    if (after == unknown) {
      skip_statement();
      return;
    }
    pc_ = after;
    line_ = line_of(after);
  }

  std::uint32_t line_of(std::uint32_t at) const {
    const auto found = std::upper_bound(lines_.begin(), lines_.end(), at,
                                        [](std::uint32_t a, const CodeLine& l) { return a < l.first; });
    return static_cast<std::uint32_t>(found - lines_.begin() - 1);
  }

  void fnend() {
    if (!is_keyword(key::end)) fail(ErrorCode::syntax);
    fail(ErrorCode::control_stack);
  }

  // Binds the arguments one at a time, each evaluated after the one before
  // it was stored, and keeps what the parameters held before the call.
  const Function& bind_arguments(bool returns_string, std::uint32_t& saved_numbers,
                                 std::uint32_t& saved_text) {
    if (token().kind != (returns_string ? Kind::string_name : Kind::name)) fail(ErrorCode::syntax);
    const Function& function = function_of(returns_string, tokens_[pc_++].value);
    if (!function.defined) fail(ErrorCode::function_def);
    if (function_depth_ >= most_function_depth) fail(ErrorCode::memory_full);
    expect_keyword(op::open);
    saved_numbers = numbers_saved_;
    saved_text = arena_top_;
    for (std::size_t i = 0; i < function.parameters; ++i) {
      if (i > 0 && !take_character(',')) fail(ErrorCode::arg_mismatch);
      if (is_character(')')) fail(ErrorCode::arg_mismatch);
      enter();
      if (function.is_string[i]) {
        const Str s = string_expression();
        StringVar& var = string_var(function.slot[i]);
        // The old value goes below the new one in the arena.
        const std::uint32_t old_length = var.length;
        append(strings_.data() + var.offset, old_length);
        append(reinterpret_cast<const char*>(&old_length), sizeof old_length);
        const Target to{true, nullptr, function.slot[i], false, 0, 0};
        assign(to, arena_.data() + s.at, s.length);
        std::memmove(arena_.data() + s.at, arena_.data() + s.at + s.length,
                     old_length + sizeof old_length);
        arena_top_ = s.at + old_length + static_cast<std::uint32_t>(sizeof old_length);
      } else {
        const Number value = numeric();
        saved_numbers_[numbers_saved_++] = scalars_[function.slot[i]];
        scalars_[function.slot[i]] = value;
      }
      leave();
    }
    if (take_character(',')) fail(ErrorCode::arg_mismatch);
    expect_character(')');
    return function;
  }

  void restore_parameters(const Function& function, std::uint32_t saved_numbers,
                          std::uint32_t saved_text, std::uint32_t text_end) {
    std::uint32_t top = text_end;
    for (std::size_t i = function.parameters; i-- > 0;) {
      if (function.is_string[i]) {
        std::uint32_t length = 0;
        top -= static_cast<std::uint32_t>(sizeof length);
        std::memcpy(&length, arena_.data() + top, sizeof length);
        top -= length;
        StringVar& var = string_vars_[function.slot[i]];
        std::memcpy(strings_.data() + var.offset, arena_.data() + top, length);
        var.length = length;
      } else {
        scalars_[function.slot[i]] = saved_numbers_[--numbers_saved_];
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
    const std::uint32_t pc = pc_, line = line_;
    ++function_depth_;
    pc_ = function.start;
    line_ = function.line;
    if (function.one_line) {
      if (function.returns_string) {
        string_expression();
      } else {
        result_number_ = numeric();
      }
      if (token().kind != Kind::separator && token().kind != Kind::line_end)
        fail(ErrorCode::syntax);
    } else {
      push_frame(FrameKind::function, 10);
      frames_[frames_used_ - 1].slot = function.returns_string ? 1 : 0;
      run_loop();
    }
    --function_depth_;
    pc_ = pc;
    line_ = line;
  }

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
    if (frames_used_ == frames_.size()) fail(ErrorCode::memory_full);
    take_memory(cost);
    Frame& frame = frames_[frames_used_++];
    frame.kind = kind;
    frame.resume = pc_;
    frame.resume_line = line_;
  }

  void pop_frame() {
    const Frame& frame = frames_[--frames_used_];
    free_ += frame.kind == FrameKind::gosub ? gosub_cost
             : frame.kind == FrameKind::for_loop ? for_cost()
                                                  : 10;
  }

  std::size_t for_cost() const { return 2 * number_size_ + 8; }

  void gosub() {
    const unsigned number = take_line_number();
    push_frame(FrameKind::gosub, gosub_cost);
    jump(number);
  }

  void return_statement() {
    std::size_t at = frames_used_;
    while (at > 0 && frames_[at - 1].kind == FrameKind::for_loop) --at;
    if (at == 0) fail(ErrorCode::control_stack);
    if (frames_[at - 1].kind == FrameKind::function) {
      return_value(at - 1);
      return;
    }
    while (frames_used_ >= at) pop_frame();
    const Frame& frame = frames_[frames_used_];
    pc_ = frame.resume;
    line_ = frame.resume_line;
    jumped_ = true;
  }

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
    const bool holds = condition();
    expect_keyword(key::then);
    if (holds) {
      clause();
      if (jumped_ || returned_) return;
      if (take_keyword(key::else_)) skip_statement();
      return;
    }
    skip_then_clause();
    if (take_keyword(key::else_)) clause();
  }

  // THEN's or ELSE's part: a line to go to, or one statement.
  void clause() {
    if (token().kind == Kind::line_number) {
      jump(take_line_number());
      return;
    }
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
    int inner = 0;
    for (;; ++pc_) {
      const Token& t = token();
      if (t.kind == Kind::separator || t.kind == Kind::line_end) return;
      if (t.kind != Kind::keyword) continue;
      if (t.byte == key::if_) ++inner;
      if (t.byte == key::else_ && inner-- == 0) return;
    }
  }

  void stop() {
    if (line_ + 1 < lines_.size()) print_stop(line_number());
    outcome_ = {Ending::ended, line_number()};
    throw Halt{};
  }

  void line_statement() {
    const long long width = whole(numeric());
    if (width < narrowest_width || width > widest_width) fail(ErrorCode::out_of_bounds);
    console_.set_width(static_cast<unsigned>(width));
  }

  void errset() {
    if (at_statement_end()) {
      trap_armed_ = false;
      return;
    }
    const unsigned trap_line = take_line_number();
    expect_character(',');
    const Target line = target();
    expect_character(',');
    const Target code = target();
    if (line.is_string || code.is_string) fail(ErrorCode::type);
    trap_target_ = trap_line;
    trap_line_ = line.number;
    trap_code_ = code.number;
    trap_armed_ = true;
  }

  void on_statement() {
    if (string_starts()) fail(ErrorCode::type);
    const long long choice = whole(numeric());
    expect_keyword(key::goto_);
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
    data_at_ = 0;
    data_line_ = 0;
    in_data_ = false;
    if (token().kind == Kind::line_number) {
      const int index = code_.line_index(take_line_number());
      if (index < 0) fail(ErrorCode::line_number);
      data_line_ = static_cast<std::uint32_t>(index);
      data_at_ = lines_[data_line_].first;
    }
  }

  void dim() {
    do {
      const Token t = token();
      ++pc_;
      if (t.kind == Kind::string_name) {
        expect_keyword(op::open);
        const long long length = whole(numeric());
        expect_character(')');
        StringVar& var = string_vars_[t.value];
        if (var.capacity != 0) fail(ErrorCode::dimension);
        if (length < 0 || length > static_cast<long long>(largest_block))
          fail(ErrorCode::out_of_bounds);
        make_string(var, static_cast<std::uint32_t>(length));
        if (length == 0) var.length = 0;
      } else if (t.kind == Kind::name) {
        expect_keyword(op::open);
        std::array<std::uint32_t, most_dimensions> bounds{};
        std::size_t count = 0;
        do {
          const long long bound = whole(numeric());
          if (count == most_dimensions) fail(ErrorCode::memory_full);
          if (bound < 0 || bound > static_cast<long long>(largest_block))
            fail(ErrorCode::out_of_bounds);
          bounds[count++] = static_cast<std::uint32_t>(bound);
        } while (take_character(','));
        expect_character(')');
        ArrayVar& array = arrays_[t.value];
        if (array.count != 0) fail(ErrorCode::dimension);
        make_array(array, std::span<const std::uint32_t>(bounds.data(), count));
      } else {
        fail(ErrorCode::syntax);
      }
    } while (take_character(','));
  }

  // ---- FOR and NEXT ----

  void for_statement() {
    const std::uint32_t for_at = pc_ - 1;
    if (token().kind != Kind::name ||
        (token_at(pc_ + 1).kind == Kind::keyword && token_at(pc_ + 1).byte == op::open))
      fail(ErrorCode::syntax);
    const std::uint16_t slot = static_cast<std::uint16_t>(tokens_[pc_++].value);
    expect_keyword(op::equal);
    scalars_[slot] = numeric();
    expect_keyword(key::to);
    const Number limit = numeric();
    Number step = one_;
    if (take_keyword(key::step)) step = numeric();
    if (!at_statement_end()) fail(ErrorCode::syntax);
    const std::uint32_t next = matching_next(for_at, slot);
    if (next == no_next) fail(ErrorCode::missing_next);
    if (past_limit(scalars_[slot], limit, step)) {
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

  bool past_limit(const Number& value, const Number& limit, const Number& step) const {
    const int order = arithmetic_.compare(value, limit);
    return arithmetic_.is_negative(step) ? order < 0 : order > 0;
  }

  // A second FOR on a variable already looping replaces that loop.
  void drop_loop(std::uint16_t slot) {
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
    std::uint32_t& cached = side_[for_at];
    if (cached != unknown) return cached;
    cached = no_next;
    int depth = 0;
    for (std::uint32_t at = for_at + 1; at < tokens_.size(); ++at) {
      const Token& t = tokens_[at];
      if (t.kind != Kind::keyword) continue;
      if (t.byte == key::for_) ++depth;
      if (t.byte != key::next) continue;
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
    if (frames_used_ == 0 || frames_[frames_used_ - 1].kind != FrameKind::for_loop)
      fail(ErrorCode::control_stack);
    Frame& frame = frames_[frames_used_ - 1];
    if (token().kind == Kind::name) {
      if (token().value != frame.slot) fail(ErrorCode::control_stack);
      ++pc_;
      if (is_character(',')) skip_statement();
    }
    Number& value = scalars_[frame.slot];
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
    if (frames_used_ == 0 || frames_[frames_used_ - 1].kind != FrameKind::for_loop)
      fail(ErrorCode::control_stack);
    pop_frame();
    jump(number);
  }

  // ---- READ and DATA ----

  // Moves the DATA pointer to the next item; false when there is none.
  bool find_item() {
    for (;;) {
      if (in_data_) {
        const Token& t = tokens_[data_at_];
        if (t.kind != Kind::separator && t.kind != Kind::line_end) return true;
        in_data_ = false;
      }
      for (; data_at_ < tokens_.size(); ++data_at_) {
        const Token& t = tokens_[data_at_];
        if (t.kind == Kind::line_end && data_line_ + 1 < lines_.size() &&
            lines_[data_line_ + 1].first == data_at_ + 1)
          ++data_line_;
        if (t.kind == Kind::keyword && t.byte == key::data) {
          ++data_at_;
          in_data_ = true;
          break;
        }
      }
      if (!in_data_) return false;
    }
  }

  [[noreturn]] void fail_at_data(ErrorCode code) const {
    throw BasicError{code, lines_[data_line_].number};
  }

  void read_item(const Target& to) {
    if (!find_item()) fail(ErrorCode::read);
    const Token& t = tokens_[data_at_];
    if (t.kind == Kind::text) {
      if (!to.is_string) fail_at_data(ErrorCode::read);
      assign(to, code_.text(t.value), t.length);
      ++data_at_;
    } else {
      bool negative = false;
      std::uint32_t at = data_at_;
      if (tokens_[at].kind == Kind::keyword &&
          (tokens_[at].byte == op::minus || tokens_[at].byte == op::plus))
        negative = tokens_[at++].byte == op::minus;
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
        if (rest.kind == Kind::line_end) in_data_ = false;
        return;
      }
      if (rest.kind == Kind::character && rest.byte == ',') {
        ++data_at_;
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
      if (error == NumberError::syntax || (error == NumberError::none && used != t.length)) {
        console_.new_line();
        fail(ErrorCode::syntax);
      }
      check(error);
      format = parsed;
      if (parsed.keep) default_format_ = parsed;
      return false;
    }
    if (t.kind == Kind::keyword && t.byte == key::tab) {
      ++pc_;
      const long long column = whole(argument());
      if (column < 0 || column > static_cast<long long>(longest_tab)) fail(ErrorCode::out_of_bounds);
      console_.tab(static_cast<unsigned long>(column));
      return true;
    }
    if (string_starts()) {
      const Str s = string_expression();
      console_.text(arena_.data() + s.at, s.length);
      arena_top_ = s.at;
      return true;
    }
    const Number value = numeric();
    PrintedNumber text{};
    std::size_t length = 0;
    if (format.type != 0)
      check(format_number(arithmetic_, format, value, text.data(), length));
    else
      length = format_free(arithmetic_, value, text.data());
    console_.number(text.data(), length);
    return true;
  }

  // ---- INPUT ----

  [[noreturn]] void input_stopped(Console::Read read) {
    outcome_ = {read == Console::Read::end ? Ending::input_ended : Ending::interrupted,
                line_number()};
    if (read == Console::Read::interrupted) print_stop(line_number());
    throw Halt{};
  }

  void input() {
    bool keep_line = false;
    if (token().kind == Kind::number && arithmetic_.compare(code_.number(token().value), one_) == 0) {
      keep_line = true;
      ++pc_;
    }
    const char* prompt = "?";
    std::size_t prompt_length = 1;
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
      if (trap_armed_) fail(ErrorCode::input);
      console_.end_line();
      static constexpr char retype[] = " INPUT ERROR-RETYPE ";
      console_.text(retype, sizeof retype - 1);
      console_.new_line();
      prompt = "?";
      prompt_length = 1;
    }
  }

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
      if (at < size && (reply[at] != ',' || at + 1 == size)) return false;
      *to.number = negative ? arithmetic_.negate(value) : value;
    }
  }

  // ---- state ----

  const Code& code_;
  std::span<const Token> tokens_;
  std::span<const CodeLine> lines_;
  const Arithmetic& arithmetic_;
  Console& console_;
  Random random_;
  const std::size_t number_size_;
  Number one_;

  std::uint32_t pc_ = 0;
  std::uint32_t line_ = 0;
  bool jumped_ = false;
  bool returned_ = false;
  unsigned long long steps_ = 0;
  unsigned long long step_limit_ = 0;
  Outcome outcome_;

  static constexpr std::size_t most_depth = 1000;
  std::size_t depth_ = 0;
  std::size_t function_depth_ = 0;

  std::size_t free_ = 0;
  std::array<Number, name_slots> scalars_{};
  std::array<StringVar, name_slots> string_vars_{};
  std::array<ArrayVar, name_slots> arrays_{};
  std::array<Function, 2 * name_slots> functions_{};
  std::vector<Number> numbers_;
  std::uint32_t numbers_used_ = 0;
  std::vector<char> strings_;
  std::uint32_t strings_used_ = 0;
  std::vector<char> arena_;
  std::uint32_t arena_top_ = 0;
  std::vector<Frame> frames_;
  std::size_t frames_used_ = 0;
  std::vector<Number> saved_numbers_;
  std::uint32_t numbers_saved_ = 0;
  // For a FOR token its NEXT, for a DEF where a run that meets it goes on.
  std::vector<std::uint32_t> side_;
  Number result_number_;

  PrintFormat default_format_;

  bool trap_armed_ = false;
  unsigned trap_target_ = 0;
  Number* trap_line_ = nullptr;
  Number* trap_code_ = nullptr;

  std::uint32_t data_at_ = 0;
  std::uint32_t data_line_ = 0;
  bool in_data_ = false;
};

Interpreter::Interpreter(const Code& code, const Arithmetic& arithmetic, Console& console)
    : machine_(std::make_unique<Machine>(code, arithmetic, console)) {}

Interpreter::~Interpreter() = default;

Outcome Interpreter::run(unsigned long long step_limit) { return machine_->run(step_limit); }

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
    const bool device = (t.byte == key::read || t.byte == key::print || t.byte == key::bang ||
                         t.byte == key::input || t.byte == key::line) &&
                        at + 1 < tokens.size() && tokens[at + 1].kind == Kind::character &&
                        tokens[at + 1].byte == '#';
    bool files = device;
    bool machine = false;
    switch (t.byte) {
      case key::open:
      case key::close:
      case key::write:
      case key::chain:
      case key::destroy:
      case key::create:
      case key::noendmark:
      case key::file:
      case key::filesize:
      case key::fileptr:
      case key::typ: files = true; break;
      case key::out:
      case key::fill:
      case key::call:
      case key::inp:
      case key::exam:
      case key::memset: machine = true; break;
      default: break;
    }
    if (!files && !machine) continue;
    found.line = lines[line].number;
    found.keyword = keyword_text(t.byte == key::bang ? key::print : t.byte);
    found.channel = device;
    found.needs_files = files;
    return true;
  }
  return false;
}

}  // namespace basic::run
