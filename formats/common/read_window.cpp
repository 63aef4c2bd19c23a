#include "formats/common/read_window.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "formats/common/format_error.h"

namespace formats {

namespace {

// The first window holds a few small values; each refill while reading forward makes the next
// four times larger, up to about the size of a scan's buffer of records.
constexpr std::size_t kFirstBytes = 4096;
constexpr std::size_t kLargestBytes = 128 << 10;

}  // namespace

std::size_t ReadWindow::read(const BinaryFile& file, std::uint64_t offset, void* out, std::size_t length) {
    const std::uint64_t end = start_ + bytes_.size();
    bool refill = offset < start_ || offset > end || (offset + length > end && !toEnd_);
    // Past a window that ended with the file: the file may have grown since.
    if (!refill && offset + length > end) refill = file.size() > end;
    if (refill) {
        // A value larger than any window is read straight into its place.
        if (length > kLargestBytes) return file.readAt(offset, out, length);
        // Reading forward grows the window; going back starts small again.
        if (nextBytes_ == 0 || offset < start_) nextBytes_ = kFirstBytes;
        const std::size_t size = std::max(length, nextBytes_);
        bytes_.resize(size);
        bytes_.resize(file.readAt(offset, bytes_.data(), size));
        start_ = offset;
        toEnd_ = bytes_.size() < size;
        nextBytes_ = std::min(nextBytes_ * 4, kLargestBytes);
    }
    const auto have = static_cast<std::size_t>(std::min<std::uint64_t>(length, start_ + bytes_.size() - offset));
    if (have > 0) std::memcpy(out, bytes_.data() + (offset - start_), have);
    return have;
}

void ReadWindow::readExact(const BinaryFile& file, std::uint64_t offset, void* out, std::size_t length) {
    if (read(file, offset, out, length) != length)
        throw FormatError(file.path(), "the file is truncated: " + std::to_string(length) + " bytes expected at offset " +
                                           std::to_string(offset));
}

std::uint64_t ReadWindow::sizeFor(const BinaryFile& file, std::uint64_t needed) {
    if (knownSize_ == 0 || needed > knownSize_) knownSize_ = file.size();
    return knownSize_;
}

void ReadWindow::forget() {
    bytes_.clear();
    start_ = 0;
    toEnd_ = false;
    nextBytes_ = 0;
    knownSize_ = 0;
}

}  // namespace formats
