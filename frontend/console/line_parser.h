// Parsing a typed line into one text item or one number item.
#pragma once

#include "frontend/console/console.h"

namespace console {

struct TextItem {
    bool ok = false; // false: "Redo from start"
    Text text;
};
TextItem parse_text_item(const Text& line);

enum class NumberStatus { ok, redo, overflow };
struct NumberItem {
    NumberStatus status = NumberStatus::redo;
    float value = 0;
};
NumberItem parse_number_item(const Text& line);

} // namespace console
