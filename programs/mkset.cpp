// mkset: the build of the bundled language sets, which is mklang's build command alone, so
// that a first start does not wait for the translators' commands (export, import, status).
#include "tools/mklang/build_command.h"

#include <csignal>

namespace {

const char* usage_text = "Usage: mkset [options] CONTENT_DIR OUT_DIR\n"
                         "\n"
                         "Builds the language sets of CONTENT_DIR into OUT_DIR as mklang does,\n"
                         "with the same options; see mklang --help.\n";

} // namespace

int main(int argc, char** argv) {
    // As in mklang: past a file size limit a write fails and the half-made files go.
    std::signal(SIGXFSZ, SIG_IGN);
    return mklang::build_command(argc, argv, "mkset", usage_text);
}
