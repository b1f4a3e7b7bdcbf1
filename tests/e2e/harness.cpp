/*
 * Runs programs against a scratch adapter and turns what they leave behind into values a test can
 * compare. Constructing a Scratch lays out the directories and creates the adapter through
 * `pcscreen new`, so it has to come before any run. run() then builds an argument list and
 * environment, hands them to spawn_and_wait(), and parses the journal directory into screens,
 * commands and plays. The adapter file carries state from one run to the next, and screen_text()
 * and screen_mode() read it afterwards, whereas the journal is emptied at the start of each run.
 * Trouble in the harness itself is thrown as an exception, apart from the program outcomes kept in
 * Result.
 */
#include "tests/e2e/harness.h"

#include "pc/hardware/adapter.h"
#include "pc/hardware/cp437.h"
#include "tests/support/files.h"
#include "tests/support/run.h"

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
#include <sstream>
#include <stdexcept>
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
// An x86-64 program names its loader by absolute path and the kernel looks it up after the chroot,
// so this directory must keep its real name. The libraries can sit under another name because
// LD_LIBRARY_PATH points to them.
constexpr const char* root_loader_dir = "lib64";
constexpr const char* root_proc = "proc"; // the programs find themselves through /proc
constexpr const char* loader = "/lib64/ld-linux-x86-64.so.2";
constexpr const char* libraries = "/usr/lib/x86_64-linux-gnu";

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("e2e harness: " + what);
}

using test_support::read_file;

// Counts the log lines that begin with "screen ", which is how the terminal loop learns that the
// program waits for a key. The text may also occur inside another line, so a match counts only at
// the start of the log or after a line feed: "screen 000001\ncommand screen x" gives 1.
std::size_t screens_saved(const std::string& journal) {
    std::string log = read_file(journal + "/journal.log");
    std::size_t n = 0;
    for (std::size_t at = 0; (at = log.find("screen ", at)) != std::string::npos; ++at)
        if (at == 0 || log[at - 1] == '\n') ++n;
    return n;
}

struct Spawned {
    int status = -1; // exit code, 128 + signal; -1 on a timeout
    bool timed_out = false;
    std::string out, err;
};

// Runs the program with `keys` on its standard input, its output and errors captured, in a
// process group of its own that goes whole at its end or on a timeout. On a terminal (`journal`
// not empty) each key is written when the program waits for it (a new screen in the journal);
// when the keys are used up and it waits again, the terminal is hung up.
Spawned spawn_and_wait(test_support::Launch l, int timeout_seconds, const std::string& keys,
                       const std::string& journal = "") {
    Spawned r;
    l.own_group = true;
    l.errors = test_support::Launch::apart;
    if (journal.empty()) {
        l.input = keys;
        const test_support::Ran ran = test_support::run(l, timeout_seconds * 1000);
        r = {ran.status, ran.timed_out, ran.out, ran.err};
        return r;
    }
    // O_CLOEXEC keeps the master side out of the started program. If the program held a copy,
    // closing ours would not hang up the terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        fail("no pseudo-terminal: " + std::string(std::strerror(errno)));
    // A session of its own, so that the terminal becomes the program's own.
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Errors go to a file, not the terminal, so that they stay apart from the output and need no
    // reading while the program runs.
    const int errors = test_support::scratch_file();
    if (slave < 0 || errors < 0) fail("no terminal or file for the program");
    // With nothing to read, a blocking read would stall the loop below, and neither the deadline
    // nor the next key would be looked at.
    fcntl(master, F_SETFL, O_NONBLOCK);
    l.own_session = true;
    l.input_fd = l.output_fd = slave; // the terminal is both
    l.output = test_support::Launch::into_fd;
    l.errors = test_support::Launch::errors_into_fd;
    l.errors_fd = errors;
    test_support::Child c = test_support::start(l);
    // Only the program should hold the terminal side from here on; the harness works through the
    // master.
    close(slave);
    if (c.pid < 0) fail("cannot start " + l.argv[0]);
    const pid_t group = c.pid;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    int open_master = master;
    std::size_t written = 0;
    auto take_output = [&] {
        char buffer[4096];
        ssize_t n;
        while (open_master >= 0 && (n = read(open_master, buffer, sizeof buffer)) > 0)
            r.out.append(buffer, static_cast<std::size_t>(n));
    };
    while (test_support::wait_child(c, 0) < 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // A negative pid addresses the whole group. The program leads its own session, so its
            // pid is also the group's number.
            kill(-group, SIGKILL);
            test_support::wait_child(c, 10000);
            r.timed_out = true;
            break;
        }
        take_output();
        // With keys "ab", the first screen releases "a", the second "b", and the third, being one
        // more than the keys, closes the master. With no keys the first screen already hangs up.
        // At most one key goes out per pass, and a write that fails leaves `written` alone, so the
        // same key is tried again on the next pass.
        std::size_t waits = screens_saved(journal);
        if (open_master >= 0 && waits > written && written < keys.size()) {
            if (write(open_master, &keys[written], 1) == 1) ++written;
        } else if (open_master >= 0 && waits > keys.size()) {
            close(open_master); // the keys are used up: hang up
            open_master = -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The program may write and exit between the last read and the wait that notices its end, so
    // the master is drained once more. After a hang-up open_master is -1 and this does nothing.
    take_output(); // what the program wrote just before it ended
    if (open_master >= 0) close(open_master);
    // Children the program left behind (there should be none) go with their group.
    kill(-group, SIGKILL);
    // Writing left the file offset at the end, so it is set back before the errors are read.
    lseek(errors, 0, SEEK_SET);
    char buffer[4096];
    ssize_t n;
    while ((n = read(errors, buffer, sizeof buffer)) > 0)
        r.err.append(buffer, static_cast<std::size_t>(n));
    close(errors);
    // A killed program has a wait status of its own, but a timeout is reported as -1 so that it
    // cannot be taken for an ordinary signal death.
    r.status = r.timed_out ? -1 : c.status;
    return r;
}

// Starts from the caller's environment but drops every variable beginning with PCSCREEN, not just
// those set again below, so a developer's card or window setting cannot change a test. COMSPEC is
// dropped and not replaced. Callers adjust the list afterwards with set_env() or by erasing
// entries.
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
    // The "=" belongs to the prefix: setting "W" must not remove a longer name such as "WINDOW".
    std::string prefix = name + "=";
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(prefix); });
    env.push_back(prefix + value);
}

std::vector<std::string> rows_of(const std::string& text) {
    std::vector<std::string> rows;
    // Converting before splitting makes one byte one cell, which the column arithmetic in
    // Screen::at() depends on.
    std::string bytes = cp437_of_utf8(text);
    std::size_t start = 0;
    while (start < bytes.size()) {
        // A final line feed adds no empty row, but an empty line in the middle is kept: "a\n\nb\n"
        // gives "a", "" and "b".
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
        // A backslash at the very end of the line sees '\0' here, matches no escape and is copied
        // as it is.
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
        // `lines` keeps the escaped text as logged, while the screens, commands and plays below
        // are taken from the unescaped line.
        j.lines.push_back(raw);
        if (line.starts_with("screen ")) {
            Screen s;
            // The name also selects the files: "screen 000007" leads to 000007.txt for the rows
            // and 000007.png for the pixels. The PNG is only named here, and a later run() deletes
            // it with the rest of the journal.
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
    root_ = scratch_.path();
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
    std::vector<std::string> env = base_environment(*this, adapter_, journal_);
    set_env(env, "PCSCREEN_CARD", card);
    // The adapter to create is given as an argument, so the variable that would name one already
    // in use is taken out.
    std::erase_if(env, [](const std::string& e) { return e.starts_with("PCSCREEN="); });
    test_support::Launch l;
    l.argv = {bin_path("pcscreen"), "new", adapter_};
    l.env = env;
    l.dir = root_;
    const Spawned made = spawn_and_wait(l, 30, "");
    if (made.status != 0) fail("pcscreen new failed: " + made.err);
}

Scratch::~Scratch() = default;

void Scratch::file(const std::string& relative, const std::string& bytes) const {
    scratch_.file("work/" + relative, bytes);
}

void Scratch::dir(const std::string& relative) const {
    scratch_.dir("work/" + relative);
}

std::vector<std::string> Scratch::tree() const {
    std::vector<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(work_);
         it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = fs::relative(it->path(), work_).string();
        if (drive_root_ && (rel.starts_with(root_adapter) || rel.starts_with(root_journal))) {
            // Leaving out the directory's own entry would not stop the iterator from going into it
            // and listing the saved screens.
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
    // A column past the end gives an empty string, and a length that runs over is cut short: on an
    // 80-cell row, column 79 with length 5 gives two cells.
    if (c < 1 || static_cast<std::size_t>(c - 1) >= line.size()) return "";
    return line.substr(static_cast<std::size_t>(c - 1), static_cast<std::size_t>(length));
}

unsigned char Screen::cell(int r, int c) const {
    std::string s = at(r, c, 1);
    // 0 stands for a position outside the grid.
    return s.empty() ? 0 : static_cast<unsigned char>(s[0]);
}

Result run(const Scratch& scratch, const std::string& program, const std::string& keys,
           const Options& options) {
    // Screens left from an earlier run would be counted by screens_saved() and release keys before
    // the program asked for them.
    for (const auto& entry : fs::directory_iterator(scratch.journal())) fs::remove_all(entry);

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
        // The mount points are made on the host, because a bind mount needs an existing target.
        // Each is recorded in `made` for removal after the run.
        for (const char* d : {root_programs, root_libraries, root_loader_dir, root_proc}) {
            fs::create_directory(w + "/" + d);
            made.push_back(w + "/" + d);
        }
        // The loader is bound as a single file, so its target must be a file too; an empty one is
        // enough.
        std::ofstream(w + "/" + root_loader_dir + "/ld-linux-x86-64.so.2").flush();
        // $1 is the library directory, $2 the work directory, $3 the loader and $4 the programs'
        // directory. After `shift 4` only the program and its arguments remain in "$@", so the new
        // root has to come from W in the environment. `set -e` ends the shell at the first mount
        // that fails, before the program can start.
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
        // These paths are seen from inside the chroot, where work/ADAPTER.PCS is /ADAPTER.PCS.
        env = base_environment(scratch, std::string("/") + root_adapter,
                               std::string("/") + root_journal);
        set_env(env, "LD_LIBRARY_PATH", std::string("/") + root_libraries);
        set_env(env, "W", w);
    }
    for (const std::string& a : options.args) argv.push_back(a);
    // Applied last, so that a test's own settings win over the harness's defaults.
    for (const auto& [name, value] : options.env) set_env(env, name, value);

    test_support::Launch l;
    l.argv = argv;
    l.env = env;
    l.dir = scratch.work();
    // The journal path is the one on the host even for a drive-root run, since the harness stays
    // outside the chroot and sees the same directory there. An empty path selects plain redirected
    // input.
    Spawned ran =
        spawn_and_wait(l, options.timeout_seconds, keys, options.terminal ? scratch.journal() : "");
    int rc = ran.status;
    result.timed_out = ran.timed_out;
    result.out = ran.out;
    result.err = ran.err;
    result.journal = read_journal(scratch.journal());
    if (scratch.drive_root()) {
        std::error_code ec;
        // The bind mounts existed only in the namespace made by `unshare -m`, so the host finds
        // just the empty placeholders here. Were the mounts made in the host's own namespace, this
        // removal would reach into the real libraries and programs.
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
    std::vector<std::string> env = base_environment(scratch, scratch.adapter(), scratch.journal());
    // PCSCREEN stays set, since the command line names no adapter; without the journal variable
    // this extra process is given no journal to add to.
    std::erase_if(env, [](const std::string& e) { return e.starts_with("PCSCREEN_JOURNAL="); });
    test_support::Launch l;
    l.argv = {bin_path("pcscreen"), "text"};
    l.env = env;
    l.dir = scratch.root();
    const Spawned text = spawn_and_wait(l, 30, "");
    if (text.status != 0) fail("pcscreen text failed: " + text.err);
    return rows_of(text.out);
}

int screen_mode(const Scratch& scratch) {
    int fd = open(scratch.adapter().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot open the adapter " + scratch.adapter());
    std::uint8_t mode = 0;
    // Reads the one byte straight from the file at the offset given by pc::AdapterFile, without
    // starting a program. A file too short to hold it gives n == 0 and fails below.
    ssize_t n = pread(fd, &mode, 1, offsetof(pc::AdapterFile, bios_mode));
    close(fd);
    if (n != 1) fail("cannot read the adapter " + scratch.adapter());
    return mode;
}

Image read_png(const std::string& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) fail("cannot read " + path);
    // The format must be set between the two libpng calls and before the buffer is sized:
    // PNG_IMAGE_SIZE depends on it, and it makes libpng deliver three bytes a pixel whatever the
    // file holds.
    png.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr))
        fail("cannot decode " + path);
    Image img;
    img.width = static_cast<int>(png.width);
    img.height = static_cast<int>(png.height);
    img.pixels.resize(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height));
    // Packs red, green and blue from the high byte down: 0x12, 0x34, 0x56 become 0x123456.
    for (std::size_t i = 0; i < img.pixels.size(); ++i)
        img.pixels[i] =
            static_cast<std::uint32_t>(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]);
    return img;
}

std::string cp437_of_utf8(const std::string& utf8) {
    std::string out;
    // The loop has no step of its own and relies on next_utf8() moving `i` forward, for malformed
    // input too.
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = U'?';
        if (!pc::cp437::next_utf8(utf8, i, cp)) cp = U'?';
        // Line feeds pass through unmapped because rows_of() splits on them. A character without a
        // code page 437 byte comes back negative and becomes '?', so it still fills one cell and
        // the columns after it do not shift.
        int byte = cp == U'\n' ? '\n' : pc::cp437::from_unicode(cp);
        out.push_back(static_cast<char>(byte < 0 ? '?' : byte));
    }
    return out;
}

} // namespace e2e
