// The adapter as a file every program of the session maps (MAP_SHARED): attached by the
// path in PCSCREEN, or made by the first program and removed again when it ends.
#include "pc/hardware/adapter.h"

#include "pc/hardware/adapter_storage.h"
#include "pc/hardware/adapter_sweep.h"
#include "pc/hardware/adapter_watch.h"
#include "pc/host/cleanup.h"
#include "pc/host/process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pc {
namespace {

AdapterFile* attached = nullptr;
bool created_here = false;
std::string attached_path;
char removal_path[4096];
bool keep_after_exit = false;
void (*created_hook)() = nullptr;

std::string runtime_directory() {
    for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* dir = std::getenv(var);
        struct stat st {};
        if (dir && *dir && stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && access(dir, W_OK) == 0)
            return dir;
    }
    return "/tmp";
}

AdapterFile* map_file(int fd, const std::string& path) {
    void* p = mmap(nullptr, sizeof(AdapterFile), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) adapter_fail("cannot map " + path + ": " + std::strerror(errno));
    return static_cast<AdapterFile*>(p);
}

volatile std::sig_atomic_t mapping_lost = 0;

void remove_adapter() {
    // Runs at exit or from a signal handler: only async-signal-safe calls.
    if (!attached || !removal_path[0]) return;
    if (mapping_lost) {
        // Cut short under this process: its header may be gone too, and is not read. A file
        // made here that no program can use any more is removed.
        unlink(removal_path);
        return;
    }
    std::int32_t window = attached->presenter.pid.load();
    if (keep_after_exit && process_alive(window)) {
        // The window takes the file over only while it still shows it; one that is closing
        // has set window_keeps back to none, and then the file goes here.
        std::uint32_t showing = window_keeps_showing;
        if (attached->window_keeps.compare_exchange_strong(showing, window_keeps_left)) return;
    }
    unlink(removal_path);
}

// Another process that cuts the file short while it is mapped makes every access past the new
// end a SIGBUS. The program then ends as on a damaged adapter, with a message and status 3,
// not a crash. The fault may land anywhere, inside stdio or with a lock held, so the handler
// does only what is async-signal-safe: it marks the mapping lost (the clean-ups then leave it
// alone), runs the clean-ups, writes its message with write(2) and ends with _exit.
char cut_short_message[4200];
char* mapped = nullptr;
struct sigaction previous_bus_action;

void on_bus_error(int sig, siginfo_t* info, void* context) {
    char* base = mapped;
    auto* at = static_cast<char*>(info->si_addr);
    if (!base || at < base || at >= base + sizeof(AdapterFile)) {
        // Not the adapter's: what would have happened without this handler.
        if (previous_bus_action.sa_flags & SA_SIGINFO) {
            previous_bus_action.sa_sigaction(sig, info, context);
            return;
        }
        sigaction(sig, &previous_bus_action, nullptr);
        return; // the access faults again
    }
    mapping_lost = 1;
    (void)!write(STDERR_FILENO, cut_short_message, std::strlen(cut_short_message));
    run_cleanups();
    _exit(3);
}

void catch_cut_short(AdapterFile* a, const std::string& path) {
    std::snprintf(cut_short_message, sizeof cut_short_message,
                  "pcscreen: the adapter %s (PCSCREEN) was cut short by another program while in "
                  "use\n",
                  path.c_str());
    if (mapped) return; // a process attaches once
    struct sigaction sa {};
    sa.sa_sigaction = on_bus_error;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, &previous_bus_action);
    mapped = reinterpret_cast<char*>(a);
}

AdapterFile* attach(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ELOOP)
        adapter_fail(path + " (PCSCREEN) is a symbolic link; name the adapter file itself");
    if (fd < 0)
        adapter_fail("cannot open the adapter " + path +
                     " named by PCSCREEN: " + std::strerror(errno));
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        adapter_fail(path + " (PCSCREEN) is not an adapter file: not a regular file");
    if (static_cast<std::size_t>(st.st_size) != sizeof(AdapterFile))
        adapter_fail(path + " (PCSCREEN) is not an adapter file: its size is " +
                     std::to_string(st.st_size) + " bytes, not " +
                     std::to_string(sizeof(AdapterFile)));
    // Kept open for the process's life: its lock tells a sweep that the file is in use.
    if (!hold_adapter(fd))
        adapter_fail("the adapter " + path + " (PCSCREEN) was removed as left behind");
    AdapterFile* a = map_file(fd, path);
    catch_cut_short(a, path);
    std::string why = validate_adapter(a, sizeof(AdapterFile));
    if (!why.empty()) adapter_fail(path + " (PCSCREEN) is not an adapter file: " + why);
    return a;
}

} // namespace

std::string create_adapter_file(const std::string& wanted) {
    Card card = card_from_environment();
    std::string path = wanted;
    int fd;
    if (path.empty()) {
        std::string templ = runtime_directory() + "/pcscreen-XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        fd = mkostemp(buf.data(), O_CLOEXEC);
        if (fd < 0)
            adapter_fail("cannot create an adapter in " + runtime_directory() + ": " +
                         std::strerror(errno));
        path = buf.data();
    } else {
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) adapter_fail("cannot create the adapter " + path + ": " + std::strerror(errno));
    }
    if (fchmod(fd, 0600) != 0 || ftruncate(fd, sizeof(AdapterFile)) != 0)
        adapter_fail("cannot size the adapter " + path + ": " + std::strerror(errno));
    AdapterFile* a = map_file(fd, path);
    close(fd);
    initialise_adapter(*a, card);
    munmap(a, sizeof(AdapterFile));
    return path;
}

AdapterFile& adapter() {
    if (attached) return *attached;
    const char* env = std::getenv("PCSCREEN");
    if (env && *env) {
        attached_path = env;
        attached = attach(attached_path);
        return *attached;
    }
    // Adapters of this user that killed programs left behind go before a new one is made.
    remove_stale_adapters(runtime_directory());
    attached_path = create_adapter_file("");
    attached = attach(attached_path);
    created_here = true;
    attached->owner_pid = static_cast<std::int32_t>(getpid());
    // The window's title names the program on the screen: its maker, until another says.
    store_title(*attached, program_invocation_short_name);
    std::snprintf(removal_path, sizeof removal_path, "%s", attached_path.c_str());
    // Removed at the end, however it comes: by this process, or by its watcher when this
    // process is killed outright.
    watch_implicit_adapter(*attached, removal_path);
    at_cleanup(remove_adapter);
    setenv("PCSCREEN", attached_path.c_str(), 1);
    if (created_hook) created_hook();
    return *attached;
}

void on_adapter_created(void (*fn)()) {
    created_hook = fn;
}

void keep_screen_after_exit() {
    keep_after_exit = true;
}

bool screen_kept_after_exit() {
    return keep_after_exit && created_here;
}

const std::string& adapter_path() {
    return attached_path;
}

} // namespace pc
