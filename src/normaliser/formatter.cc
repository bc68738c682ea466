#include "normaliser/formatter.h"

#include "normaliser/parser.h"

namespace normaliser {

std::string Format(std::string_view s) { return parse(s).html(); }

}  // namespace normaliser
