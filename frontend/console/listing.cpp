// The directory listing: the drive and current directory, the matching entries in
// 18-character columns, four to a row, and the free space.
#include "frontend/console/console_state.h"

#include "pc/dos/dos.h"

#include <string>

namespace console {

namespace {
constexpr int entry_width = 18;
} // namespace

Text listing_entry(const pc::dos::FindEntry& entry) {
    std::size_t dot = entry.name.find('.');
    Text base = entry.name.substr(0, dot);
    Text rest = dot == Text::npos ? Text() : entry.name.substr(dot);
    base.resize(8, ' ');
    rest.resize(4, ' ');
    // Exactly the directory bit: a directory that is also read-only or archived shows none.
    return base + rest + (entry.attr == pc::dos::attr_directory ? "<DIR> " : "      ");
}

void list_files(const Text& pattern, Where where) {
    ConsoleState& s = state();
    Text upper = upper_text(pattern);
    char own = pc::dos::current_drive();
    char drive = upper.size() >= 2 && upper[1] == ':' ? upper[0] : own;
    Text heading = Text(1, drive) + ":\\";
    if (drive == own) heading += pc::dos::current_directory();
    print_line(heading);

    std::optional<std::vector<pc::dos::FindEntry>> entries =
        pc::dos::find_all(upper, pc::dos::attr_directory);
    if (!entries || entries->empty()) raise_error(53, where);
    for (const pc::dos::FindEntry& entry : *entries) {
        print_inline(listing_entry(entry));
        if (s.column - 1 + entry_width >= last_column) line_break();
    }
    line_break();

    // The whole figure, blank before and after as numbers print: a single's 7 digits would
    // turn any disk of today into E notation.
    print_inline(" " + std::to_string(pc::dos::free_bytes()) + " ");
    print_line("Bytes free");
}

} // namespace console
