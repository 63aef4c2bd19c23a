// Long passes over a table file that run inside one call (counting a dBASE table's live records,
// finding a text table's records at open) report here every so often, so that the program can
// show that it is busy and stop them. The hook is the program's, one for the process; without
// one the passes run to their end.
#pragma once

#include <string>

#include "formats/common/format_error.h"

namespace formats {

// Answers whether the pass may go on.
using ScanProgressHook = bool (*)();
void SetScanProgressHook(ScanProgressHook hook);

// A pass that the hook stopped.
class ScanCancelled : public FormatError {
public:
    using FormatError::FormatError;
};

// Called by the passes over the file at `path`; throws ScanCancelled when the hook says stop.
void ReportScanProgress(const std::string& path);

}  // namespace formats
