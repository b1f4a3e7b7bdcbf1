// mklang: builds a ready-to-run language set (english.qry, pictures, voices, world map, the
// BGI driver files and a phrasebook a language) from the text sources of a content
// directory; and moves the sources to and from a spreadsheet for translators.
#include "tools/mklang/build_command.h"
#include "tools/mklang/speech_status.h"
#include "tools/mklang/spreadsheet.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Sends the command line to one of two handlers. When the first argument is export, import or
// status, main passes the whole line to run_table_command, which reads the options, makes the
// library call for that verb and prints its report. Anything else, an empty command line included,
// goes to the build command together with this text. Both handlers give back the process's exit
// status. For the table verbs that is 0 for success, 1 when the work itself fails and 2 when the
// command line is wrong.
const char* usage_text =
    "Usage: mklang [options] CONTENT_DIR OUT_DIR\n"
    "       mklang export [--content DIR] FILE.csv\n"
    "       mklang import [--content DIR] [--remove-phrases] [--remove-columns] FILE.csv\n"
    "       mklang status [--content DIR] [--write] [--speech LANGUAGE]\n"
    "\n"
    "Builds a language set from the text sources in CONTENT_DIR:\n"
    "  english.txt        the English catalogue, \"N phrase\" lines\n"
    "  languages/*.txt    one source per language\n"
    "  fonts.txt          the font files pictures may use (\"PACKAGE PATH\" lines)\n"
    "  world-land.txt     the land of the world map\n"
    "and writes into OUT_DIR: english.qry, CODE/NCODE.gtd pictures, CODEZ/NCODE.VWV voices,\n"
    "world1.gtd, the driver files CGA.BGI, EGAVGA.BGI and HERC.BGI, and a phrasebook a\n"
    "language, phrasebook/CODE.pdf. The set is moved into OUT_DIR only once it is whole: a\n"
    "build that fails leaves OUT_DIR as it was. A phrase a language lacks gets a picture that\n"
    "says \"not translated yet\".\n"
    "\n"
    "Everything made is kept in a cache ($XDG_CACHE_HOME/veldranik/mklang, else\n"
    "~/.cache/veldranik/mklang, unless --cache says), under a key of the text, fonts, voice\n"
    "and program versions that made it: a rebuild makes only what changed. The cache can be\n"
    "removed at any time. Pictures and voices are made by one worker process a core.\n"
    "\n"
    "Options:\n"
    "  --png DIR       also write every picture as DIR/NCODE.png (and DIR/world1.png)\n"
    "  --only CODES    build only these languages, codes separated by commas (JAP,FRE)\n"
    "  --no-voices     pictures only\n"
    "  --no-phrasebooks  no PDFs\n"
    "  --jobs N        N worker processes (default: one a core)\n"
    "  --cache DIR     keep the cache in DIR\n"
    "  --no-cache      make everything, keep nothing\n"
    "  --quiet         no progress, no language lines and no summary\n"
    "  --help          this text\n"
    "  --version       the version\n"
    "\n"
    "export writes every source of the content directory (default: ./content) into one\n"
    "spreadsheet table, a row a phrase and columns for each language; import writes such a\n"
    "table back into the sources, leaving every line that did not change as it was; it checks\n"
    "the table as a build would and writes nothing when a cell is at fault, naming its row and\n"
    "column. A table that lacks rows at its end or a column a source has lines in is refused:\n"
    "--remove-phrases and --remove-columns say that those are to be removed. status lists the\n"
    "languages and how many phrases each has (with --write it puts that table into the\n"
    "content directory's README.md), and checks what their voices say: it fails on a line\n"
    "the engine does not say as written (another language's rules, a mark read as a word,\n"
    "syllables other than the letters spell), as a build does. With --speech, one line a\n"
    "phrase of LANGUAGE (its file name or code): its number and the phonemes espeak-ng says\n"
    "for it.\n"
    "\n"
    "See content/README.md for the source format and the table's columns.\n";

// Gives back the exit status 2, so that a caller can print the message and leave in one return
// statement. Message and usage both go to standard error, which keeps standard output for reports.
int usage_error(const std::string& what) {
    mklang::print_error("mklang", what);
    std::fputs(usage_text, stderr);
    return 2;
}

// export, import and status: "--content DIR", their options and at most one file.
int run_table_command(const std::string& verb, int argc, char** argv) {
    std::string content = "content";
    std::string speech;
    std::vector<std::string> files;
    mklang::ImportOptions import;
    bool write = false;
    // Starts at 2 because argv[0] is the program and argv[1] the verb.
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        // The test of i + 1 keeps the read of the value inside argv. A --content that comes last
        // fails it, falls through to the test for a leading dash and is refused as an unknown
        // option.
        if (arg == "--content" && i + 1 < argc)
            content = argv[++i];
        else if (verb == "import" && arg == "--remove-phrases")
            import.remove_phrases = true;
        else if (verb == "import" && arg == "--remove-columns")
            import.remove_columns = true;
        else if (verb == "status" && arg == "--write")
            write = true;
        else if (verb == "status" && arg == "--speech" && i + 1 < argc)
            speech = argv[++i];
        else if (arg.size() > 1 && arg[0] == '-')
            return usage_error(verb + ": unknown option " + arg);
        else
            files.push_back(arg);
    }
    // Must come before files[0] is used below: export and import need exactly one file, status
    // takes none.
    if (files.size() != (verb == "status" ? 0u : 1u))
        return usage_error(verb + ": wrong arguments");
    std::string error, report;
    // The last two cases belong to status, since speech can be set under that verb alone. Without
    // --speech both checks get the same report string, and the && skips the speech check once the
    // content check has failed.
    bool ok = verb == "export"   ? mklang::export_table(content, files[0], report, error)
              : verb == "import" ? mklang::import_table(content, files[0], import, report, error)
              : !speech.empty()  ? mklang::speech_listing(content, speech, report, error)
                                 : mklang::content_status(content, write, report, error) &&
                                      mklang::speech_status(content, report, error);
    // Printed before ok is looked at, so that whatever the report holds is shown on a failure too.
    mklang::print_lines(stdout, report);
    if (!ok) {
        mklang::print_error("mklang", error);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Past a file size limit a write fails (and the half-made files are removed) instead of
    // the signal ending mklang with them in place.
    std::signal(SIGXFSZ, SIG_IGN);
    // strcmp gives 0 for equal strings, hence the negations. The match is exact and comes first,
    // so a content directory called status has to be written ./status to be built.
    if (argc > 1 && (!std::strcmp(argv[1], "export") || !std::strcmp(argv[1], "import") ||
                     !std::strcmp(argv[1], "status")))
        return run_table_command(argv[1], argc, argv);
    return mklang::build_command(argc, argv, "mklang", usage_text);
}
