#include "tests/e2e/harness.h"

#include "pc/hardware/adapter.h"
#include "pc/hardware/cp437.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <png.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace e2e {

namespace {

// Names inside a drive-root work directory that "???" cannot match.
constexpr const char* root_adapter = "ADAPTER.PCS";
constexpr const char* root_journal = "JOURNALS";
constexpr const char* root_programs = "programs";
constexpr const char* root_libraries = "libraries";
constexpr const char* root_loader_dir = "lib64";
constexpr const char* root_proc = "proc"; // the programs find themselves through /proc
constexpr const char* loader = "/lib64/ld-linux-x86-64.so.2";
constexpr const char* libraries = "/usr/lib/x86_64-linux-gnu";

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("e2e harness: " + what);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Spawn {
    Spawn(std::vector<std::string> a, std::vector<std::string> e, std::string c, std::string i,
          std::string o, std::string r, int timeout)
        : argv(std::move(a)), env(std::move(e)), cwd(std::move(c)), in(std::move(i)),
          out(std::move(o)), err(std::move(r)), timeout_seconds(timeout) {}
    std::vector<std::string> argv, env;
    std::string cwd, in, out, err;
    int timeout_seconds = 60;
    // Terminal runs: the keys, and the journal whose screens say when the next one is wanted.
    bool terminal = false;
    std::string keys, journal;
};

std::size_t screens_saved(const std::string& journal) {
    std::string log = read_file(journal + "/journal.log");
    std::size_t n = 0;
    for (std::size_t at = 0; (at = log.find("screen ", at)) != std::string::npos; ++at)
        if (at == 0 || log[at - 1] == '\n') ++n;
    return n;
}

// Runs the program with its standard streams from and to files (or a terminal), and gives
// the exit code (128 + signal), or -1 on a timeout (the whole process group is killed).
int spawn_and_wait(const Spawn& sp, bool& timed_out, std::string& terminal_output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    int master = -1;
    if (sp.terminal) {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            fail("no pseudo-terminal: " + std::string(std::strerror(errno)));
        std::string slave = ptsname(master);
        // A session of its own, so that the terminal becomes the program's own.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        posix_spawn_file_actions_addopen(&actions, 0, slave.c_str(), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, 0, 1);
        fcntl(master, F_SETFL, O_NONBLOCK);
    } else {
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawn_file_actions_addopen(&actions, 0, sp.in.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, sp.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, sp.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addchdir_np(&actions, sp.cwd.c_str());

    std::vector<char*> args, envp;
    for (const std::string& a : sp.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : sp.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, args[0], &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        if (master >= 0) close(master);
        fail("cannot start " + sp.argv[0] + ": " + std::strerror(rc));
    }

    timed_out = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(sp.timeout_seconds);
    int status = 0;
    std::size_t written = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) fail("waitpid: " + std::string(std::strerror(errno)));
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            timed_out = true;
            if (master >= 0) close(master);
            return -1;
        }
        if (master >= 0) {
            char buffer[4096];
            ssize_t n;
            while ((n = read(master, buffer, sizeof buffer)) > 0)
                terminal_output.append(buffer, static_cast<std::size_t>(n));
            std::size_t waits = screens_saved(sp.journal);
            if (waits > written && written < sp.keys.size()) {
                if (write(master, &sp.keys[written], 1) == 1) ++written;
            } else if (waits > sp.keys.size()) {
                close(master); // the keys are used up: hang up
                master = -1;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (master >= 0) {
        // What the program wrote just before it ended.
        char buffer[4096];
        ssize_t n;
        while ((n = read(master, buffer, sizeof buffer)) > 0)
            terminal_output.append(buffer, static_cast<std::size_t>(n));
        close(master);
    }
    // Children the program left behind (there should be none) go with their group.
    kill(-pid, SIGKILL);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

std::vector<std::string> base_environment(const Scratch& s, const std::string& adapter,
                                          const std::string& journal) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view v = *e;
        if (v.starts_with("PCSCREEN") || v.starts_with("COMSPEC=") ||
            v.starts_with("SDL_AUDIODRIVER="))
            continue;
        env.emplace_back(v);
    }
    (void)s;
    env.push_back("PCSCREEN=" + adapter);
    env.push_back("PCSCREEN_WINDOW=none");
    env.push_back("PCSCREEN_JOURNAL=" + journal);
    env.push_back("SDL_AUDIODRIVER=dummy");
    return env;
}

void set_env(std::vector<std::string>& env, const std::string& name, const std::string& value) {
    std::string prefix = name + "=";
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(prefix); });
    env.push_back(prefix + value);
}

std::vector<std::string> rows_of(const std::string& text) {
    std::vector<std::string> rows;
    std::string bytes = cp437_of_utf8(text);
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        rows.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return rows;
}

// A journal line as it was logged: the journal writes a line feed as "\n", a carriage
// return as "\r", a tab as "\t", other control bytes as "\xNN" and a backslash that could be
// taken for one of these as "\\", so that one event stays one line; any other backslash is
// itself.
std::string journal_unescape(const std::string& line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char next = i + 1 < line.size() ? line[i + 1] : '\0';
        if (line[i] != '\\') {
            out += line[i];
        } else if (next == 'n' || next == 'r' || next == 't' || next == '\\') {
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : '\\';
            ++i;
        } else if (next == 'x' && i + 3 < line.size() &&
                   std::isxdigit(static_cast<unsigned char>(line[i + 2])) &&
                   std::isxdigit(static_cast<unsigned char>(line[i + 3]))) {
            out += static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += line[i];
        }
    }
    return out;
}

Journal read_journal(const std::string& dir) {
    Journal j;
    std::istringstream log(read_file(dir + "/journal.log"));
    std::string raw;
    while (std::getline(log, raw)) {
        std::string line = journal_unescape(raw);
        j.lines.push_back(raw);
        if (line.starts_with("screen ")) {
            Screen s;
            s.name = line.substr(7);
            s.rows = rows_of(read_file(dir + "/" + s.name + ".txt"));
            s.png = dir + "/" + s.name + ".png";
            j.screens.push_back(std::move(s));
        } else if (line.starts_with("command ")) {
            j.commands.push_back(line.substr(8));
        } else if (line.starts_with("play ")) {
            j.plays.push_back(line.substr(5));
        }
    }
    return j;
}

} // namespace

std::string bin_path(const std::string& name) {
    return std::string(E2E_BIN_DIR) + "/" + name;
}

Scratch::Scratch(const std::string& card, bool drive_root) : drive_root_(drive_root) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/e2e-XXXXXX";
    if (!mkdtemp(pattern.data())) fail("cannot make a scratch directory");
    root_ = fs::canonical(pattern).string();
    work_ = root_ + "/work";
    fs::create_directory(work_);
    if (drive_root_) {
        adapter_ = work_ + "/" + root_adapter;
        journal_ = work_ + "/" + root_journal;
    } else {
        adapter_ = root_ + "/adapter";
        journal_ = root_ + "/journal";
    }
    fs::create_directory(journal_);
    std::string keys = root_ + "/no-keys";
    std::ofstream(keys).flush();
    std::vector<std::string> env = base_environment(*this, adapter_, journal_);
    set_env(env, "PCSCREEN_CARD", card);
    std::erase_if(env, [](const std::string& e) { return e.starts_with("PCSCREEN="); });
    Spawn sp{{bin_path("pcscreen"), "new", adapter_},
             env,
             root_,
             keys,
             root_ + "/new.out",
             root_ + "/new.err",
             30};
    bool timed_out = false;
    std::string ignored;
    int rc = spawn_and_wait(sp, timed_out, ignored);
    if (rc != 0) fail("pcscreen new failed: " + read_file(root_ + "/new.err"));
}

Scratch::~Scratch() {
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void Scratch::file(const std::string& relative, const std::string& bytes) const {
    fs::path p = fs::path(work_) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

void Scratch::dir(const std::string& relative) const {
    fs::create_directories(fs::path(work_) / relative);
}

std::vector<std::string> Scratch::tree() const {
    std::vector<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(work_);
         it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = fs::relative(it->path(), work_).string();
        if (drive_root_ && (rel.starts_with(root_adapter) || rel.starts_with(root_journal))) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        paths.push_back(it->is_directory() ? rel + "/" : rel);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string Screen::row(int r) const {
    if (r < 1 || r > static_cast<int>(rows.size())) return "";
    return rows[static_cast<std::size_t>(r - 1)];
}

std::string Screen::at(int r, int c, int length) const {
    std::string line = row(r);
    if (c < 1 || static_cast<std::size_t>(c - 1) >= line.size()) return "";
    return line.substr(static_cast<std::size_t>(c - 1), static_cast<std::size_t>(length));
}

unsigned char Screen::cell(int r, int c) const {
    std::string s = at(r, c, 1);
    return s.empty() ? 0 : static_cast<unsigned char>(s[0]);
}

Result run(const Scratch& scratch, const std::string& program, const std::string& keys,
           const Options& options) {
    for (const auto& entry : fs::directory_iterator(scratch.journal())) fs::remove_all(entry);
    std::string key_file = scratch.root() + "/keys";
    std::ofstream(key_file, std::ios::binary) << keys;

    Result result;
    std::vector<std::string> argv, env;
    std::vector<std::string> made; // mount points of a drive-root run
    if (!scratch.drive_root()) {
        argv.push_back(bin_path(program));
        env = base_environment(scratch, scratch.adapter(), scratch.journal());
    } else {
        // The work directory becomes "/" of a private mount namespace, holding only the
        // loader, the libraries and the programs under names that "???" does not match.
        const std::string& w = scratch.work();
        for (const char* d : {root_programs, root_libraries, root_loader_dir, root_proc}) {
            fs::create_directory(w + "/" + d);
            made.push_back(w + "/" + d);
        }
        std::ofstream(w + "/" + root_loader_dir + "/ld-linux-x86-64.so.2").flush();
        std::string script = "set -e; mount --bind \"$1\" \"$2/" + std::string(root_libraries) +
                             "\"; mount --bind \"$3\" \"$2/" + root_loader_dir +
                             "/ld-linux-x86-64.so.2\"; mount --bind \"$4\" \"$2/" + root_programs +
                             "\"; mount --bind /proc \"$2/" + root_proc +
                             "\"; shift 4; exec chroot \"$W\" \"$@\"";
        argv = {"/usr/bin/unshare",
                "-m",
                "--",
                "/bin/sh",
                "-c",
                script,
                "sh",
                libraries,
                w,
                loader,
                E2E_BIN_DIR,
                std::string("/") + root_programs + "/" + program};
        env = base_environment(scratch, std::string("/") + root_adapter,
                               std::string("/") + root_journal);
        set_env(env, "LD_LIBRARY_PATH", std::string("/") + root_libraries);
        set_env(env, "W", w);
    }
    for (const std::string& a : options.args) argv.push_back(a);
    for (const auto& [name, value] : options.env) set_env(env, name, value);

    Spawn sp{argv,
             env,
             scratch.work(),
             key_file,
             scratch.root() + "/stdout",
             scratch.root() + "/stderr",
             options.timeout_seconds};
    sp.terminal = options.terminal;
    sp.keys = keys;
    sp.journal = scratch.journal();
    std::string terminal_output;
    int rc = spawn_and_wait(sp, result.timed_out, terminal_output);
    result.out = options.terminal ? terminal_output : read_file(scratch.root() + "/stdout");
    result.err = read_file(scratch.root() + "/stderr");
    result.journal = read_journal(scratch.journal());
    if (scratch.drive_root()) {
        std::error_code ec;
        for (const std::string& m : made) fs::remove_all(m, ec);
        // unshare or mount refused: the host gives no namespace to this test. A program that
        // ran (and so kept a journal) failed on its own; that is a failure, not a skip.
        if (rc != 0 && result.journal.lines.empty() &&
            (result.err.find("unshare") != std::string::npos ||
             result.err.find("mount") != std::string::npos))
            rc = -2;
    }
    result.exit_code = rc;
    return result;
}

std::vector<std::string> screen_text(const Scratch& scratch) {
    std::string keys = scratch.root() + "/no-keys";
    std::vector<std::string> env = base_environment(scratch, scratch.adapter(), scratch.journal());
    std::erase_if(env, [](const std::string& e) { return e.starts_with("PCSCREEN_JOURNAL="); });
    Spawn sp{
        {bin_path("pcscreen"), "text"}, env, scratch.root(), keys, scratch.root() + "/text.out",
        scratch.root() + "/text.err",   30};
    bool timed_out = false;
    std::string ignored;
    int rc = spawn_and_wait(sp, timed_out, ignored);
    if (rc != 0) fail("pcscreen text failed: " + read_file(scratch.root() + "/text.err"));
    return rows_of(read_file(scratch.root() + "/text.out"));
}

int screen_mode(const Scratch& scratch) {
    int fd = open(scratch.adapter().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot open the adapter " + scratch.adapter());
    std::uint8_t mode = 0;
    ssize_t n = pread(fd, &mode, 1, offsetof(pc::AdapterFile, bios_mode));
    close(fd);
    if (n != 1) fail("cannot read the adapter " + scratch.adapter());
    return mode;
}

Image read_png(const std::string& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) fail("cannot read " + path);
    png.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr))
        fail("cannot decode " + path);
    Image img;
    img.width = static_cast<int>(png.width);
    img.height = static_cast<int>(png.height);
    img.pixels.resize(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height));
    for (std::size_t i = 0; i < img.pixels.size(); ++i)
        img.pixels[i] =
            static_cast<std::uint32_t>(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]);
    return img;
}

std::string cp437_of_utf8(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = U'?';
        if (!pc::cp437::next_utf8(utf8, i, cp)) cp = U'?';
        int byte = cp == U'\n' ? '\n' : pc::cp437::from_unicode(cp);
        out.push_back(static_cast<char>(byte < 0 ? '?' : byte));
    }
    return out;
}

} // namespace e2e
