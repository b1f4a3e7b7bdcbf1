// The BGI start-up calls over the adapter: detection with BGI's driver and mode numbers, the
// driver files in the current directory, the switch into the graphics mode, and the results.
#pragma once

#include <string>

namespace pc::bgi {

// detectgraph: driver 1 CGA, 2 MCGA, 3 EGA, 4 EGA64, 5 EGA monochrome, 6 IBM 8514, 7 Hercules,
// 8 AT&T 400, 9 VGA, 10 PC 3270; negative when no adapter is found.
void detectgraph(int* driver, int* mode);

// initgraph: loads the driver file for `driver` from `path` (empty: the current directory),
// matched case-insensitively, checks it, sets the mode (clearing video memory) and leaves its
// result for graphresult.
void initgraph(int* driver, int* mode, const char* path);

// The result of the last initgraph, reset to 0 by the call.
int graphresult();

// BGI's text for a result code.
const char* grapherrormsg(int code);

// The driver file that serves a driver number ("EGAVGA.BGI"), or nullptr.
const char* driver_file_name(int driver);

// The bytes of our own driver file format for a file name of driver_file_name.
std::string driver_file_bytes(const std::string& file_name);

// Writes CGA.BGI, EGAVGA.BGI and HERC.BGI into `dir`; false with a reason on failure.
bool write_driver_files(const std::string& dir, std::string& error);

} // namespace pc::bgi
