#include "pc/shell/command.h"

#include "pc/dos/dos.h"
#include "pc/hardware/adapter.h"
#include "pc/host/spawn.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pc::command {
namespace {

void (*command_hook)(std::string_view) = nullptr;
void (*done_hook)(std::string_view) = nullptr;

bool is_program(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

bool has_separator(std::string_view name) {
    return name.find_first_of("\\/") != std::string_view::npos ||
           (name.size() >= 2 && name[1] == ':');
}

// The names a program may go by: as given, without its .EXE or .COM, or with one of them.
std::vector<std::string> spellings(std::string_view name) {
    std::vector<std::string> out{std::string(name)};
    std::string upper = dos::upper_ascii(name);
    bool has_ext = upper.size() > 4 && (upper.ends_with(".EXE") || upper.ends_with(".COM"));
    if (has_ext) {
        out.emplace_back(name.substr(0, name.size() - 4));
    } else {
        out.push_back(std::string(name) + ".COM");
        out.push_back(std::string(name) + ".EXE");
    }
    return out;
}

std::optional<std::string> find_in(const std::string& dir, std::string_view name) {
    for (const std::string& spelling : spellings(name)) {
        std::optional<std::string> entry = dos::match_entry(dir, spelling);
        if (!entry) continue;
        std::string path = dir == "/" ? "/" + *entry : dir + "/" + *entry;
        if (is_program(path)) return path;
    }
    return std::nullopt;
}

} // namespace

void on_command(void (*fn)(std::string_view line)) {
    command_hook = fn;
}

void on_command_done(void (*fn)(std::string_view line)) {
    done_hook = fn;
}

std::vector<std::string> split_words(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) words.emplace_back(line.substr(start, i - start));
    }
    return words;
}

std::optional<std::string> find_program(std::string_view name, const std::string& dir) {
    return find_program(name, dir.empty() ? std::vector<std::string>{} : std::vector{dir});
}

std::optional<std::string> find_program(std::string_view name,
                                        const std::vector<std::string>& dirs) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    if (has_separator(name)) {
        // A path names one place; it is not looked up anywhere else.
        for (const std::string& spelling : spellings(name)) {
            std::optional<std::string> path = dos::resolve_existing(spelling);
            if (path && is_program(*path)) return path;
        }
        return std::nullopt;
    }
    for (const std::string& dir : dirs)
        if (std::optional<std::string> found = find_in(dir, name)) return found;
    const char* path_var = std::getenv("PATH");
    std::string_view rest = path_var ? path_var : "";
    while (!rest.empty()) {
        std::size_t colon = rest.find(':');
        std::string_view entry = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? "" : rest.substr(colon + 1);
        // An empty entry would mean the current directory; it is never searched implicitly.
        if (entry.empty()) continue;
        if (std::optional<std::string> found = find_in(std::string(entry), name)) return found;
    }
    return std::nullopt;
}

std::string own_directory() {
    std::vector<char> buffer(PATH_MAX);
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return "";
    std::string path(buffer.data(), static_cast<std::size_t>(n));
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::vector<std::string> program_directories() {
    std::string own = own_directory();
    if (own.empty()) return {};
    std::vector<std::string> dirs{own};
    // An installation keeps the programs only the machine starts (the interpreter, SAY) out of
    // PATH, where "command" is every shell's own word; each side finds the other by the
    // relative paths the build gives. A build tree has every program in one directory.
    for (const char* relative : {VELDRANIK_PRIVATE_FROM_BIN, VELDRANIK_BIN_FROM_PRIVATE}) {
        std::string dir = own + "/" + relative;
        struct stat st {};
        if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        std::vector<char> real(PATH_MAX);
        if (!realpath(dir.c_str(), real.data())) continue;
        std::string resolved = real.data();
        if (std::find(dirs.begin(), dirs.end(), resolved) == dirs.end()) dirs.push_back(resolved);
    }
    return dirs;
}

std::optional<std::string> program_path(std::string_view name) {
    return find_program(name, program_directories());
}

RunError run_command(std::string_view line) {
    if (line.size() > max_line) return RunError::too_long;
    if (command_hook) command_hook(line);

    std::string interpreter;
    const char* comspec = std::getenv("COMSPEC");
    if (comspec && *comspec) {
        interpreter = comspec;
    } else if (std::optional<std::string> found = program_path("command")) {
        interpreter = *found;
    } else {
        return RunError::no_interpreter;
    }

    std::string tail(line);
    std::string slash_c = "/C";
    std::vector<char*> argv{interpreter.data()};
    if (!line.empty()) {
        argv.push_back(slash_c.data());
        argv.push_back(tail.data());
    }
    argv.push_back(nullptr);

    // What this process has written so far comes before anything the child writes.
    std::fflush(stdout);
    std::fflush(stderr);
    // The child names itself in the window's title; once it has ended, this program is the
    // one on the screen again.
    std::string title = pc::title(adapter());
    int status = 0;
    int err = run_program(interpreter.c_str(), argv.data(), nullptr, status);
    if (err == ENOMEM || err == EAGAIN) return RunError::no_memory;
    if (err != 0) return RunError::no_interpreter;
    set_title(title.c_str());
    if (done_hook) done_hook(line);
    return RunError::none;
}

} // namespace pc::command
