// Replacing several files as one change: every new text is written in full beside its file
// before the first file is replaced, so that a full disk, a file size limit or something in
// the way leaves every file as it was and nothing of the attempt behind.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace mklang {

struct NewFile {
    std::string path;
    std::string text;
};

// Writes each text under a hidden name of its own in its file's directory (made when
// missing), then renames them all into place. When a write or a rename fails, the files
// already replaced get their old contents back (each is kept as a hard link until the end),
// the new ones are removed, and the error names the file and the reason.
// `rename_file` stands for rename(2) (0 or -1 with errno), for tests of a failing rename.
using RenameFile = std::function<int(const char* from, const char* to)>;
bool replace_files(const std::vector<NewFile>& files, std::string& error,
                   const RenameFile& rename_file = {});

} // namespace mklang
