// The hint for a front end started outside any language set: the front end works in its
// current directory, so started anywhere else it only reports the missing catalogue. One line
// on the host's standard error, before the PC screen exists, says where the bundled sets are.
#include "frontend/console/console_state.h"

#include "pc/dos/dos.h"
#include "pc/shell/command.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace console {
namespace {

bool is_set(const std::string& dir) {
    struct stat st {};
    return stat((dir + "/english.qry").c_str(), &st) == 0;
}

// A directory of one to three letters holding the picture of phrase 1 of its language.
bool has_language_directory() {
    auto found = pc::dos::find_all("???", pc::dos::attr_directory);
    if (!found) return false;
    for (const pc::dos::FindEntry& e : *found) {
        if (!(e.attr & pc::dos::attr_directory) || e.name == "." || e.name == "..") continue;
        if (pc::dos::resolve_existing(e.name + "\\1" + e.name + ".GTD")) return true;
    }
    return false;
}

// The set installed beside the program, else the one a build makes, else where the install
// puts it.
std::string bundled_set() {
    std::string own = pc::command::own_directory();
    for (const std::string& dir : {own + "/" VELDRANIK_SET_RELATIVE, own + "/../demo"}) {
        if (!is_set(dir)) continue;
        if (char* real = realpath(dir.c_str(), nullptr)) {
            std::string path = real;
            std::free(real);
            return path;
        }
    }
    return VELDRANIK_SET_INSTALLED;
}

} // namespace

void hint_at_bundled_set() {
    if (pc::dos::resolve_existing("ENGLISH.QRY") || has_language_directory()) return;
    std::fprintf(stderr,
                 "veldranik: no language set in this directory; the bundled sets are in %s "
                 "(veldranik-demo starts the front end there)\n",
                 bundled_set().c_str());
}

} // namespace console
