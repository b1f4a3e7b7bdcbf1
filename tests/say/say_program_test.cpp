// The SAY program end to end: on SDL's disk and dummy audio drivers, with its messages, the
// pattern it expands and the journal it writes.
#include "tests/say/voice_writer.h"

#include "pc/shell/command.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/run.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string output; // standard output and error together
};

// A program of the build in `dir` with our environment, less the adapter's and audio
// variables, plus `extra`; its standard output and error together.
test_support::Launch program(const std::vector<std::string>& args, const std::string& dir,
                             const std::vector<std::string>& extra) {
    std::vector<std::string> set{"PCSCREEN_WINDOW=none"};
    set.insert(set.end(), extra.begin(), extra.end());
    test_support::Launch l;
    l.argv = args;
    l.argv[0] = pc::command::own_directory() + "/" + args[0];
    l.env = test_support::environment({"PCSCREEN", "SDL_AUDIO", "SDL_DISK"}, set);
    l.dir = dir;
    l.errors = test_support::Launch::joined;
    return l;
}

// Starts it with its output dropped; gives its pid, or -1.
pid_t start(const std::vector<std::string>& args, const std::string& dir,
            const std::vector<std::string>& extra) {
    test_support::Launch l = program(args, dir, extra);
    l.output = test_support::Launch::dropped;
    return test_support::start(l).pid;
}

// Runs it to its end. A program still running after half a minute has hung: it is ended,
// status -1.
Result run(const std::vector<std::string>& args, const std::string& dir,
           const std::vector<std::string>& extra) {
    const test_support::Ran r = test_support::run(program(args, dir, extra), 30000);
    return {r.status, r.out};
}

void write_file(const fs::path& path, const voicew::Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The 16-bit stereo frames the disk driver wrote (it keeps the 48000 Hz SAY asks for).
std::vector<std::int16_t> left_channel(const fs::path& raw) {
    std::string bytes = test_support::read_file(raw);
    std::vector<std::int16_t> left;
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        std::int16_t v;
        std::memcpy(&v, bytes.data() + i, 2);
        left.push_back(v);
    }
    return left;
}

class SayProgram : public ::testing::Test {
  protected:
    test_support::ScratchDir scratch{test_support::ScratchDir::stay};
    fs::path dir = scratch.path();
    std::vector<std::string> disk() {
        return {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (dir / "out.raw").string(),
                "SDL_DISKAUDIODELAY=1"};
    }
};

TEST_F(SayProgram, AWaveComesOutAsItsSamples) {
    std::vector<int> samples;
    for (int i = 0; i < 2400; ++i) samples.push_back((i * 337) % 20001 - 10000 + (i == 0));
    write_file(dir / "known.wav", voicew::wave(48000, 1, 16, samples));
    Result r = run({"SAY", "known.wav", "/Q"}, dir, disk());
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");
    std::vector<std::int16_t> left = left_channel(dir / "out.raw");
    auto start = std::find(left.begin(), left.end(), samples[0]);
    ASSERT_NE(start, left.end()) << "the first sample is not in the output";
    ASSERT_GE(left.end() - start, 2400);
    for (int i = 0; i < 2400; ++i) ASSERT_EQ(start[i], samples[i]) << "sample " << i;
    // Silence around it, nothing else.
    for (auto p = left.begin(); p != start; ++p) ASSERT_EQ(*p, 0);
    for (auto p = start + 2400; p != left.end(); ++p) ASSERT_EQ(*p, 0);
}

TEST_F(SayProgram, AnotherRateIsResampledToTheDevice) {
    const double pi = 3.14159265358979323846;
    std::vector<int> samples;
    for (int i = 0; i < 800; ++i)
        samples.push_back(int(std::lround(8000 * std::sin(2 * pi * 250 * i / 8000.0))));
    write_file(dir / "slow.wav", voicew::wave(8000, 1, 16, samples));
    Result r = run({"SAY", "slow.wav", "/Q"}, dir, disk());
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::int16_t> left = left_channel(dir / "out.raw");
    // The wave starts at 0 and rises: its first sample is the first nonzero one after it.
    auto first = std::find_if(left.begin(), left.end(), [](std::int16_t v) { return v != 0; });
    ASSERT_NE(first, left.end());
    long start = (first - left.begin()) - 1;
    double worst = 0;
    for (int j = 0; j < 4790; ++j)
        worst = std::max(worst,
                         std::abs(left[start + j] - 8000 * std::sin(2 * pi * 250 * j / 48000.0)));
    EXPECT_LT(worst, 80);
}

TEST_F(SayProgram, ThePatternPlaysItsFilesInNameOrder) {
    fs::create_directory(dir / "JAPZ");
    voicew::Bytes voc = voicew::voc_header();
    voicew::voc_sound(voc, 156, voicew::Bytes(200, 140));
    voc.push_back(0);
    write_file(dir / "JAPZ" / "12JAP.VOC", voc);
    write_file(dir / "JAPZ" / "12jap.v8", voicew::wave(8000, 1, 8, std::vector<int>(200, 150)));
    write_file(dir / "JAPZ" / "112JAP.V8", voicew::wave(8000, 1, 8, std::vector<int>(200, 150)));
    write_file(dir / "JAPZ" / "12JAP.GTD", voicew::wave(8000, 1, 8, std::vector<int>(200, 150)));
    Result r = run({"SAY", ".\\japz\\12JAP.V*", "/Plpt1", "/T", "/Q"}, dir,
                   {"SDL_AUDIODRIVER=dummy", "PCSCREEN_JOURNAL=" + (dir / "journal").string()});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(test_support::read_file(dir / "journal" / "journal.log"),
              "play .\\japz\\12JAP.V8\nplay .\\japz\\12JAP.VOC\n");
}

TEST_F(SayProgram, WithoutQuietItNamesWhatItPlays) {
    write_file(dir / "a.wav", voicew::wave(8000, 1, 8, std::vector<int>(100, 128)));
    Result r = run({"SAY", "A.WAV", "/PISP"}, dir, {"SDL_AUDIODRIVER=dummy"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "Playing A.WAV\n");
}

// What cannot be played: with /Q (as the front end runs it) not a word, a non-zero status and
// the reason in the journal; without /Q one line.
TEST_F(SayProgram, WhatCannotBePlayedIsOneLineOrWithQuietOnlyTheJournal) {
    std::ofstream(dir / "NOTES.V1") << "not a voice at all\n";
    write_file(dir / "good.wav", voicew::wave(8000, 1, 8, std::vector<int>(100, 128)));
    write_file(dir / "empty.wav", {});
    // One hertz would be 48000 samples on the device for each in the file.
    write_file(dir / "slow.wav", voicew::wave(1, 1, 8, std::vector<int>(20000, 128)));
    ASSERT_EQ(mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
    fs::create_directory(dir / "dir.wav");
    struct Case {
        const char* what;
        std::vector<std::string> args; // /Q is added for the quiet run
        const char* driver;
        const char* says;
        const char* journal; // the play-error line
    };
    const Case cases[] = {
        {"a text file",
         {"SAY", "NOTES.V*"},
         "dummy",
         "SAY: NOTES.V1 is not a voice file",
         "play-error NOTES.V1 is not a voice file"},
        {"no file",
         {"SAY", ".\\NONE\\1X.V*"},
         "dummy",
         "SAY: no voice file matches .\\NONE\\1X.V*",
         "play-error .\\NONE\\1X.V* no voice file matches"},
        {"no audio device",
         {"SAY", "good.wav"},
         "none-such",
         "SAY: no audio device (",
         "play-error GOOD.WAV no audio device ("},
        {"an empty file",
         {"SAY", "EMPTY.WAV"},
         "dummy",
         "SAY: EMPTY.WAV is not a voice file",
         "play-error EMPTY.WAV is not a voice file"},
        {"a rate of 1 Hz",
         {"SAY", "SLOW.WAV"},
         "dummy",
         "SAY: SLOW.WAV is a damaged WAVE file (1 channels at 1 Hz)",
         "play-error SLOW.WAV is a damaged WAVE file (1 channels at 1 Hz)"},
        {"a FIFO named in full",
         {"SAY", "pipe.wav"},
         "dummy",
         "SAY: no voice file matches pipe.wav",
         "play-error pipe.wav no voice file matches"},
        {"a FIFO matched",
         {"SAY", "PIP?.WAV"},
         "dummy",
         "SAY: no voice file matches PIP?.WAV",
         "play-error PIP?.WAV no voice file matches"},
        {"a directory",
         {"SAY", "dir.wav"},
         "dummy",
         "SAY: no voice file matches dir.wav",
         "play-error dir.wav no voice file matches"},
    };
    for (const Case& c : cases) {
        for (bool quiet : {false, true}) {
            std::vector<std::string> args = c.args;
            if (quiet) args.push_back("/Q");
            fs::remove_all(dir / "journal");
            auto t0 = std::chrono::steady_clock::now();
            Result r = run(args, dir,
                           {std::string("SDL_AUDIODRIVER=") + c.driver,
                            "PCSCREEN_JOURNAL=" + (dir / "journal").string()});
            auto seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            EXPECT_EQ(r.status, 1) << c.what;
            if (quiet) {
                EXPECT_EQ(r.output, "") << c.what;
            } else {
                EXPECT_EQ(r.output.rfind(c.says, 0), 0u) << c.what << ": " << r.output;
                EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1)
                    << c.what << ": " << r.output;
            }
            std::string log = test_support::read_file(dir / "journal" / "journal.log");
            EXPECT_EQ(log.rfind(c.journal, 0), 0u) << c.what << ": " << log;
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.what << ": " << log;
            EXPECT_LT(seconds, 10) << c.what << " hung";
        }
    }
}

// The peak memory of a running process, in kB (0 when it cannot be read).
long peak_kb(pid_t pid) {
    std::istringstream status(test_support::read_file("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return 0;
}

// Seven bytes of a Creative Voice file stand for up to 16 seconds of silence: 20000 such
// blocks are three and a half days, and would be 5 GB of samples made in advance. SAY plays
// them in memory that does not grow, and stops when it is told to.
TEST_F(SayProgram, LongSilencePlaysInLittleMemoryAndStopsOnRequest) {
    voicew::Bytes voc = voicew::voc_header();
    for (int i = 0; i < 20000; ++i) voicew::voc_block(voc, 3, {0xFF, 0xFF, 0});
    voc.push_back(0);
    write_file(dir / "QUIET.VOC", voc);
    pid_t pid = start({"SAY", "QUIET.VOC", "/Q"}, dir, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_GT(pid, 0);
    // Playing: the audio device's thread runs, and SAY itself sleeps until the device wants
    // more. Whatever it made in advance, it has made by now.
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    EXPECT_TRUE(test_support::wait_until(
        [&] {
            std::error_code ec;
            auto threads = std::distance(fs::directory_iterator(tasks, ec), {});
            return threads >= 2 && test_support::process_state(pid) == 'S';
        },
        10000))
        << "SAY did not come to play";
    long kb = peak_kb(pid);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "SAY ended early, status " << status;
    EXPECT_GT(kb, 0);
    EXPECT_LT(kb, 64 * 1024) << "peak memory in kB";
    kill(pid, SIGTERM);
    bool ended = false;
    for (int i = 0; i < 50 && !ended; ++i) {
        usleep(100 * 1000);
        ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    EXPECT_TRUE(ended) << "SAY played on after SIGTERM";
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

// Under the interpreter SAY's messages are drawn on the PC screen like any child's output.
TEST_F(SayProgram, MessagesGoToThePcScreen) {
    std::ofstream(dir / "NOTES.V1") << "not a voice\n";
    Result made = run({"pcscreen", "new"}, dir, {});
    ASSERT_EQ(made.status, 0);
    std::string adapter = made.output.substr(0, made.output.find('\n'));
    Result r = run({"SAY", "NOTES.V*"}, dir,
                   {"PCSCREEN=" + adapter, "PCSCREEN_CONSOLE=1", "SDL_AUDIODRIVER=dummy"});
    EXPECT_EQ(r.output, "");
    Result screen = run({"pcscreen", "text"}, dir, {"PCSCREEN=" + adapter});
    EXPECT_EQ(screen.output.rfind("SAY: NOTES.V1 is not a voice file", 0), 0u) << screen.output;

    // A voice that plays leaves the screen as it was, whatever the audio library says.
    write_file(dir / "good.wav", voicew::wave(8000, 1, 8, std::vector<int>(400, 200)));
    Result blank = run({"pcscreen", "new"}, dir, {});
    std::string second = blank.output.substr(0, blank.output.find('\n'));
    std::vector<std::string> env = disk();
    env.push_back("PCSCREEN=" + second);
    env.push_back("PCSCREEN_CONSOLE=1");
    r = run({"SAY", "good.wav", "/Q"}, dir, env);
    EXPECT_EQ(r.status, 0) << r.output;
    screen = run({"pcscreen", "text"}, dir, {"PCSCREEN=" + second});
    EXPECT_EQ(screen.output.find_first_not_of(" \n"), std::string::npos) << screen.output;
    unlink(adapter.c_str());
    unlink(second.c_str());

    // A message is cut to the row, and the details in brackets stay in the journal.
    write_file(dir / "good.wav", voicew::wave(8000, 1, 8, std::vector<int>(400, 200)));
    struct Case {
        std::vector<std::string> args;
        const char* driver;
        std::string row_1;
    };
    const std::string long_name(100, 'N');
    const Case cases[] = {
        {{"SAY", long_name}, "dummy", ("SAY: no voice file matches " + long_name).substr(0, 79)},
        {{"SAY", "good.wav"}, "none-such", "SAY: no audio device"},
    };
    for (const Case& c : cases) {
        Result fresh = run({"pcscreen", "new"}, dir, {});
        std::string path = fresh.output.substr(0, fresh.output.find('\n'));
        r = run(
            c.args, dir,
            {"PCSCREEN=" + path, "PCSCREEN_CONSOLE=1", std::string("SDL_AUDIODRIVER=") + c.driver});
        EXPECT_EQ(r.status, 1) << c.row_1;
        screen = run({"pcscreen", "text"}, dir, {"PCSCREEN=" + path});
        std::istringstream rows(screen.output);
        std::string row_1, row_2;
        std::getline(rows, row_1);
        std::getline(rows, row_2);
        EXPECT_EQ(row_1.substr(0, row_1.find_last_not_of(' ') + 1), c.row_1);
        EXPECT_EQ(row_2.find_first_not_of(' '), std::string::npos) << row_2;
        unlink(path.c_str());
    }
}

} // namespace
