#include "basic/decimal.h"

namespace basic {

Arithmetic::Arithmetic(unsigned digits) : digits_(digits) {}

Number Arithmetic::from_integer(long long) const { return zero(); }
NumberError Arithmetic::add(const Number&, const Number&, Number& out) const {
  out = zero();
  return NumberError::none;
}
NumberError Arithmetic::subtract(const Number&, const Number&, Number& out) const {
  out = zero();
  return NumberError::none;
}
NumberError Arithmetic::multiply(const Number&, const Number&, Number& out) const {
  out = zero();
  return NumberError::none;
}
NumberError Arithmetic::divide(const Number&, const Number&, Number& out) const {
  out = zero();
  return NumberError::none;
}
NumberError Arithmetic::power(const Number&, const Number&, Number& out) const {
  out = zero();
  return NumberError::none;
}
Number Arithmetic::negate(const Number& a) const { return a; }
int Arithmetic::compare(const Number&, const Number&) const { return 0; }
bool Arithmetic::is_zero(const Number& a) const { return a.coefficient == 0; }
bool Arithmetic::is_negative(const Number& a) const { return a.negative; }
bool Arithmetic::is_integer(const Number&) const { return true; }
bool Arithmetic::truncate(const Number&, long long& out) const {
  out = 0;
  return true;
}
bool Arithmetic::round_to_integer(const Number&, long long& out) const {
  out = 0;
  return true;
}
Number Arithmetic::int_part(const Number& a) const { return a; }
Number Arithmetic::absolute(const Number& a) const { return a; }
Number Arithmetic::sign(const Number&) const { return zero(); }
NumberError Arithmetic::square_root(const Number& a, Number& out) const {
  out = a;
  return NumberError::none;
}
NumberError Arithmetic::logarithm(const Number& a, Number& out) const {
  out = a;
  return NumberError::none;
}
NumberError Arithmetic::exponential(const Number& a, Number& out) const {
  out = a;
  return NumberError::none;
}
NumberError Arithmetic::sine(const Number& a, Number& out) const {
  out = a;
  return NumberError::none;
}
NumberError Arithmetic::cosine(const Number& a, Number& out) const {
  out = a;
  return NumberError::none;
}
NumberError Arithmetic::arctangent(const Number& a, Number& out) const {
  out = a;
  return NumberError::none;
}
NumberError Arithmetic::parse(std::string_view, std::size_t& used, Number& out) const {
  used = 0;
  out = zero();
  return NumberError::none;
}
void Arithmetic::to_bytes(const Number&, NumberBytes& out) const { out = {}; }
bool Arithmetic::from_bytes(std::span<const unsigned char>, Number& out) const {
  out = zero();
  return false;
}

Random::Random() : state_(0) {}
NumberError Random::next(const Arithmetic&, const Number&, Number& out) {
  out = Arithmetic::zero();
  return NumberError::none;
}

}  // namespace basic
