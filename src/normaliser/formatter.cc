#include "normaliser/formatter.h"

#include <utility>

#include "normaliser/parser.h"

namespace normaliser {

std::string Format(std::string s) { return parse(std::move(s)).html(); }

}  // namespace normaliser
