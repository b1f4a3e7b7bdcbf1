// mklang import over any table. Before each input a scratch content directory gets the small
// sources of tests/fuzz/import-content back; the input is the table. Whatever the table
// holds, import may not crash, and
//  - when it refuses, every source is as it was and nothing is left beside them;
//  - when it writes, every source reads as a build reads it, and a table exported from the
//    result imports without changing anything.
#include "tests/support/files.h"
#include "tools/mklang/build_set.h"
#include "tools/mklang/spreadsheet.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string scratch;
std::map<std::string, std::string> originals; // relative path -> bytes

using test_support::read_file;

void write_all(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::map<std::string, std::string> files_below(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        files[fs::relative(e.path(), dir).string()] =
            e.is_regular_file() ? read_file(e.path()) : std::string("(directory)");
    return files;
}

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

// fontconfig keeps what it parsed of a font file for the process's life, beyond the
// configuration mklang frees; those blocks are its own, not import's.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char name[] = "/tmp/fuzz-import-XXXXXX";
    check(mkdtemp(name) != nullptr);
    scratch = name;
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    });
    fs::copy(FUZZ_IMPORT_CONTENT, scratch + "/content", fs::copy_options::recursive);
    originals = files_below(scratch + "/content");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path content = scratch + "/content";
    // The sources as they were: rewritten, and anything an import made removed.
    fs::remove_all(content);
    fs::create_directories(content / "languages");
    for (const auto& [name, bytes] : originals)
        if (bytes != "(directory)") write_all(content / name, bytes);
    const std::string table = scratch + "/table.csv";
    write_all(table, std::string(reinterpret_cast<const char*>(data), size));

    std::string report, error;
    const bool imported = mklang::import_table(content.string(), table, {}, report, error);
    if (!imported) {
        check(!error.empty());
        check(files_below(content) == originals);
        return 0;
    }
    // What import wrote reads as a build reads it, and survives a round trip unchanged.
    mklang::Sources sources;
    check(mklang::read_content(content.string(), {}, sources, error));
    const std::map<std::string, std::string> written = files_below(content);
    const std::string again = scratch + "/again.csv";
    check(mklang::export_table(content.string(), again, report, error));
    report.clear();
    check(mklang::import_table(content.string(), again, {}, report, error));
    check(report.find("0 sources written") != std::string::npos);
    check(files_below(content) == written);
    return 0;
}
