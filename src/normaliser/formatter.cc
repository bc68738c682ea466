// SPDX-License-Identifier: MIT
#include "normaliser/formatter.h"

#include <utility>

#include "normaliser/parser.h"

namespace normaliser {

std::string layoutOf(std::string page) { return parse(std::move(page)).layout(); }

}  // namespace normaliser
