#include "basic/number_format.h"

namespace basic {

std::size_t format_free(const Arithmetic&, const Number&, char* out) {
  out[0] = ' ';
  out[1] = '0';
  return 2;
}

std::size_t format_string(const Arithmetic&, const Number&, char* out) {
  out[0] = '0';
  return 1;
}

NumberError parse_format(std::string_view, std::size_t& used, PrintFormat& format) {
  used = 0;
  format = PrintFormat{};
  return NumberError::syntax;
}

NumberError format_number(const Arithmetic&, const PrintFormat&, const Number&, char*,
                          std::size_t& length) {
  length = 0;
  return NumberError::format;
}

}  // namespace basic
