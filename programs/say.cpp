// SAY: plays voice files. `SAY PATTERN [/Q] [/Pdevice] [/T]` expands the DOS pattern
// (case-insensitive, "?" and "*"), plays the matching files in name order and returns when
// they have been heard. Its messages go to the PC screen when it runs under the interpreter.
#include "pc/speaker/convert.h"
#include "pc/speaker/voice_file.h"
#include "say/options.h"
#include "say/playback.h"

#include "pc/bios/video.h"
#include "pc/dos/console_stdio.h"
#include "pc/dos/dos.h"
#include "pc/hardware/adapter.h"
#include "pc/hardware/presenter_record.h"
#include "pc/host/process.h"
#include "pc/host/sleep.h"
#include "pc/monitor/journal.h"
#include "pc/monitor/observers.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr std::streamoff max_file_size = 256L << 20;
// A voice goes to the device a tenth of a second at a time.
constexpr int slices_a_second = 10;

struct VoiceFile {
    std::string dos_name; // as SAY names it: the pattern's directory and the DOS name
    std::string host_path;
};

std::vector<VoiceFile> expand(const std::string& pattern) {
    std::vector<VoiceFile> files;
    std::size_t cut = pattern.find_last_of("\\/:");
    std::string dir = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
    if (auto found = pc::dos::find_all(pattern, 0)) {
        for (const pc::dos::FindEntry& e : *found) {
            if (e.attr & pc::dos::attr_directory) continue;
            std::string dos_name = dir + e.name;
            if (auto host = pc::dos::resolve_existing(dos_name)) files.push_back({dos_name, *host});
        }
    }
    // A file named in full may have a name that is no DOS name.
    if (files.empty() && pattern.find_first_of("*?") == std::string::npos) {
        struct stat st {};
        auto host = pc::dos::resolve_existing(pattern);
        if (host && stat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode))
            files.push_back({pattern, *host});
    }
    return files;
}

bool read_all(const std::string& path, std::vector<std::uint8_t>& data, std::string& why) {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f) {
        why = "cannot be read";
        return false;
    }
    std::streamoff size = f.tellg();
    if (size > max_file_size) {
        why = "is too large for a voice file";
        return false;
    }
    f.seekg(0);
    data.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// Reads and decodes a file; gives an empty string or why it cannot be played. Its bytes are
// let go before it plays.
std::string load_voice(const VoiceFile& file, pc::speaker::Voice& voice) {
    std::vector<std::uint8_t> data;
    std::string why;
    if (!read_all(file.host_path, data, why)) return why;
    return pc::speaker::decode_voice(data, voice);
}

// Plays one voice, converted a slice at a time.
std::string play_voice(say::AudioOut& out, const pc::speaker::Voice& voice, say::Device device) {
    const std::uint64_t slice = static_cast<std::uint64_t>(std::max(1, out.rate / slices_a_second));
    pc::speaker::SpeakerState speaker;
    std::vector<std::int16_t> samples;
    for (const pc::speaker::PcmBlock& b : voice.blocks) {
        const std::uint64_t frames = pc::speaker::output_frames(b, out.rate);
        for (std::uint64_t first = 0; first < frames; first += slice) {
            samples.clear();
            pc::speaker::convert_frames(b, out.rate, out.channels, first, slice, samples);
            if (device == say::Device::pc_speaker)
                pc::speaker::speaker_timbre(samples, out.rate, out.channels, speaker);
            if (std::string stopped = say::play(out, samples); !stopped.empty()) return stopped;
        }
    }
    return {};
}

// What could not be played goes to the journal as "play-error PATH REASON". With /Q that is
// all; without it SAY says so in one line. On the PC console the line is cut to what is left
// of the cursor's row, without details in brackets, so that it never wraps over the front
// end's screen.
void report(const say::SayOptions& options, const std::string& path, const std::string& reason,
            const std::string& said) {
    pc::journal::log("play-error", path + " " + reason);
    if (options.quiet) return;
    std::string line = "SAY: " + said;
    if (const char* flag = std::getenv(pc::console_variable); flag && std::strcmp(flag, "1") == 0) {
        int row = 0, column = 0;
        pc::video::get_cursor(row, column);
        std::size_t room = static_cast<std::size_t>(std::max(1, pc::video::columns() - column - 1));
        // The details in brackets stay in the journal.
        if (std::size_t open = line.find(" ("); open != std::string::npos) line.resize(open);
        if (line.size() > room) line.resize(room);
    }
    std::fprintf(stderr, "%s\n", pc::for_host_terminal(stderr, line).c_str());
}

// Where the voice is heard: while a presenter shows the screen the voice is announced for
// the pages that show it (a browser's page beside a window plays it too); a presenter that
// owns the speaker plays it where it is, else the host plays it.
struct Speakers {
    bool pages = false, host = true;
};

Speakers speakers() {
    Speakers s;
    const char* screen = std::getenv("PCSCREEN");
    if (!screen || !*screen) return s; // no screen of a session: no page either
    s.pages = pc::presenter_owning(pc::adapter(), 0) != 0;
    s.host = pc::presenter_owning(pc::adapter(), pc::presenter_owns_speaker) == 0;
    return s;
}

// Tells the browser which file to play; its path in full, for a server in another directory.
void announce(const VoiceFile& file) {
    char full[PATH_MAX];
    if (realpath(file.host_path.c_str(), full)) pc::announce_voice(full);
}

// While the browser plays it, SAY takes as long as the voice, as when it plays it itself.
void wait_as_long_as(const pc::speaker::Voice& voice) {
    double seconds = 0;
    for (const pc::speaker::PcmBlock& b : voice.blocks)
        seconds += static_cast<double>(pc::speaker::block_frames(b)) / std::max(1, b.rate);
    pc::sleep_seconds(seconds);
}

} // namespace

const char* usage_text =
    "Usage: SAY FILES... [/Q] [/Pdevice] [/T]\n"
    "\n"
    "Plays the voice files that match each DOS pattern FILES (\"?\" and \"*\", any case),\n"
    "in name order, and returns when they have been heard. RIFF WAVE (PCM, 8 or 16 bit)\n"
    "and Creative Voice files are played; the kind is told by the content.\n"
    "\n"
    "Options:\n"
    "  /Q          quiet: no message at all; what cannot be played goes to the journal\n"
    "  /PISP       the PC speaker (a speaker-like sound)\n"
    "  /Pdevice    another device, such as /Plpt1: the ordinary digital output\n"
    "  /T          accepted, no effect; so is any other switch\n"
    "  --help      this text\n"
    "  --version   the version\n"
    "\n"
    "Exit status: 0 when every file played, 1 when one did not, 2 without FILES.\n"
    "SDL_AUDIODRIVER chooses the audio driver (dummy plays into nothing).\n";

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("SAY (veldranik) %s\n", VELDRANIK_VERSION);
        return 0;
    }
    // A voice for a caller that is gone is heard by nobody it was meant for.
    pc::end_with_parent();
    pc::use_console_stdio();
    pc::monitor::install_observers(pc::monitor::png_by_pcshot);
    say::SayOptions options = say::parse_options(std::vector<std::string>(argv + 1, argv + argc));
    if (options.patterns.empty()) {
        std::fprintf(stderr, "usage: SAY FILES... [/Q] [/Pdevice] [/T]  (SAY --help for more)\n");
        return 2;
    }
    say::AudioOut out;
    int status = 0;
    std::string last_played;
    for (const std::string& pattern : options.patterns) {
        std::vector<VoiceFile> files = expand(pattern);
        if (files.empty()) {
            report(options, pattern, "no voice file matches", "no voice file matches " + pattern);
            status = 1;
        }
        for (const VoiceFile& file : files) {
            pc::speaker::Voice voice;
            if (std::string why = load_voice(file, voice); !why.empty()) {
                report(options, file.dos_name, why, file.dos_name + " " + why);
                status = 1;
                continue;
            }
            Speakers where = speakers();
            if (where.pages) announce(file);
            if (!where.host) {
                pc::journal::log("play", file.dos_name);
                if (!options.quiet)
                    std::printf("Playing %s\n",
                                pc::for_host_terminal(stdout, file.dos_name).c_str());
                wait_as_long_as(voice);
                continue;
            }
            if (!out.device) {
                if (std::string no_device = say::open_audio(out); !no_device.empty()) {
                    std::string why = "no audio device (" + no_device + ")";
                    // Told to the user by the presenter, where it looks (not on the PC's
                    // screen, where the program's own text is).
                    if (std::getenv("PCSCREEN") && pc::adapter().no_sound.exchange(1) == 0)
                        pc::note_change();
                    report(options, file.dos_name, why, why);
                    return 1;
                }
            }
            pc::journal::log("play", file.dos_name);
            last_played = file.dos_name;
            if (!options.quiet)
                std::printf("Playing %s\n", pc::for_host_terminal(stdout, file.dos_name).c_str());
            if (std::string stopped = play_voice(out, voice, options.device); !stopped.empty()) {
                report(options, file.dos_name, stopped, stopped);
                say::close_audio(out);
                return 1;
            }
        }
    }
    if (out.device) {
        if (std::string stopped = say::drain(out); !stopped.empty()) {
            report(options, last_played, stopped, stopped);
            status = 1;
        }
    }
    say::close_audio(out);
    return status;
}
