/*
 * Holds one process-wide hook in an atomic, so it can be swapped while passes on other threads
 * report progress.
 */
#include "formats/common/scan_progress.h"

#include <atomic>

namespace formats {

namespace {
std::atomic<ScanProgressHook> g_hook{nullptr};
}

void SetScanProgressHook(ScanProgressHook hook) { g_hook.store(hook); }

void ReportScanProgress(const std::string& path) {
    const ScanProgressHook hook = g_hook.load();
    if (hook && !hook()) throw ScanCancelled(path, "reading the table was cancelled");
}

}  // namespace formats
