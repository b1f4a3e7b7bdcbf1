// The adapter in the browser: a region of the running program's own memory, which the page
// reads directly. The machine's script fills it before the program starts (a fresh adapter
// for the first program, the adapter as the program before left it for the next) and takes
// it back when the program ends.
#include "pc/hardware/adapter.h"

#include "pc/hardware/adapter_storage.h"

#include <cstdlib>
#include <emscripten/emscripten.h>
#include <sys/stat.h>

namespace pc {
namespace {

alignas(4096) AdapterFile region;
bool attached = false;

} // namespace

AdapterFile& adapter() {
    if (attached) return region;
    std::string why = validate_adapter(&region, sizeof region);
    if (!why.empty()) adapter_fail("the machine gave this program no adapter: " + why);
    attached = true;
    return region;
}

// Nothing is ever made implicitly here: the machine makes the adapter, the page shows it and
// the machine takes it back when the program ends. No hook is ever due, no screen is kept.
void on_adapter_created(void (*)()) {}
void keep_screen_after_exit() {}
bool screen_kept_after_exit() {
    return false;
}
const std::string& adapter_path() {
    static const std::string path = std::getenv("PCSCREEN") ? std::getenv("PCSCREEN") : "";
    return path;
}

} // namespace pc

// For the machine's script.
extern "C" {

EMSCRIPTEN_KEEPALIVE pc::AdapterFile* web_adapter_region() {
    return &pc::region;
}

EMSCRIPTEN_KEEPALIVE unsigned web_adapter_size() {
    return sizeof(pc::AdapterFile);
}

// A fresh adapter with the card of PCSCREEN_CARD, for the machine's first program, shown by
// the page (process `page`): it owns the keys and the speaker, and its terminal is this
// program's standard input, whose keys it puts into the ring; it sleeps on the change
// counter as a window does.
EMSCRIPTEN_KEEPALIVE void web_adapter_initialise(int page) {
    pc::AdapterFile& a = pc::region;
    pc::initialise_adapter(a, pc::card_from_environment());
    struct stat st {};
    a.presenter.pid.store(page);
    a.presenter.owns.store(pc::presenter_owns_keyboard | pc::presenter_owns_speaker);
    a.presenter.terminal.store(fstat(0, &st) == 0 ? static_cast<std::uint64_t>(st.st_rdev) : 0);
    a.change_waiters.fetch_add(1);
}

} // extern "C"
