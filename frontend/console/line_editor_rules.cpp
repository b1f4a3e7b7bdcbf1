// What the editing keys do: overwrite and insert, deleting, moving by characters and words,
// Tab to the next multiple of 8, at most 255 characters.
#include "frontend/console/line_editor.h"

namespace console {
namespace {

namespace scan = pc::keyboard::scan;

bool is_function_key(std::uint8_t code) {
    return (code >= scan::f1 && code <= scan::f10) || // plain
           (code >= 0x54 && code <= 0x71) ||          // with Shift, Ctrl or Alt
           (code >= scan::f11 && code <= 0x8C);       // F11 and F12, plain and shifted
}

std::size_t word_right(const Text& line, std::size_t i) {
    while (i < line.size() && line[i] != ' ') ++i;
    while (i < line.size() && line[i] == ' ') ++i;
    return i;
}

std::size_t word_left(const Text& line, std::size_t i) {
    while (i > 0 && line[i - 1] == ' ') --i;
    while (i > 0 && line[i - 1] != ' ') --i;
    return i;
}

// Typed characters at the cursor; the whole key is refused when the line would grow past 255.
EditOutcome type(LineEditor& e, const Text& chars) {
    std::size_t grows = e.insert ? chars.size()
                        : e.cursor + chars.size() > e.line.size()
                            ? e.cursor + chars.size() - e.line.size()
                            : 0;
    if (e.line.size() + grows > max_line_length) return EditOutcome::beep;
    if (e.insert)
        e.line.insert(e.cursor, chars);
    else
        e.line.replace(e.cursor, chars.size(), chars);
    e.cursor += chars.size();
    return EditOutcome::edited;
}

EditOutcome extended_key(LineEditor& e, std::uint8_t code) {
    switch (code) {
    case scan::insert: e.insert = !e.insert; return EditOutcome::edited;
    case scan::del:
        if (e.cursor < e.line.size()) e.line.erase(e.cursor, 1);
        return EditOutcome::edited;
    case scan::home: e.cursor = 0; break;
    case scan::end: e.cursor = e.line.size(); break;
    case scan::left:
        if (e.cursor > 0) --e.cursor;
        break;
    case scan::right:
        if (e.cursor < e.line.size()) ++e.cursor;
        break;
    case scan::ctrl_left: e.cursor = word_left(e.line, e.cursor); break;
    case scan::ctrl_right: e.cursor = word_right(e.line, e.cursor); break;
    case scan::ctrl_end: e.line.erase(e.cursor); break;
    default: return is_function_key(code) ? EditOutcome::ignored : EditOutcome::beep;
    }
    // The moving keys and Ctrl-End leave insert mode.
    e.insert = false;
    return EditOutcome::edited;
}

} // namespace

EditOutcome edit_key(LineEditor& e, pc::keyboard::Key key) {
    if (pc::keyboard::is_break(key)) return EditOutcome::stop;
    switch (key.ascii) {
    case 0: return extended_key(e, key.scan);
    case 13: return EditOutcome::enter;
    case 8:
        // At the start of the line Backspace takes the character under the cursor.
        if (e.cursor > 0)
            e.line.erase(--e.cursor, 1);
        else if (!e.line.empty())
            e.line.erase(0, 1);
        return EditOutcome::edited;
    case 27:
        e.line.clear();
        e.cursor = 0;
        return EditOutcome::edited;
    case 9: return type(e, Text(8 - e.cursor % 8, ' '));
    default: return type(e, Text(1, static_cast<char>(key.ascii)));
    }
}

} // namespace console
