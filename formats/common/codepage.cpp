#include "formats/common/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <map>
#include <mutex>
#include <unordered_map>

#include "formats/common/format_error.h"

namespace formats {

namespace {

class Iconv {
public:
    Iconv(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in`; answers false at the first byte sequence that cannot be converted,
    // leaving its offset in `failedAt`.
    bool convert(std::string_view in, std::string& out, std::size_t& failedAt) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out.clear();
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        std::array<char, 4096> buf;
        while (srcLeft > 0) {
            char* dst = buf.data();
            std::size_t dstLeft = buf.size();
            std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf.data(), buf.size() - dstLeft);
            if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
                failedAt = in.size() - srcLeft;
                return false;
            }
        }
        return true;
    }

private:
    iconv_t cd_;
};

bool isUtf8Name(const std::string& name) {
    return name == "UTF-8" || name == "UTF8" || name == "utf-8" || name == "utf8";
}

}  // namespace

struct CodePage::Impl {
    bool identity = false;
    bool singleByte = false;
    std::array<std::string, 256> toUtf8;            // single-byte: each byte's UTF-8 text
    std::unordered_map<std::string, char> fromUtf8;  // single-byte: UTF-8 text of a character to its byte
    std::mutex mutex;                                // iconv descriptors are not thread-safe
    std::unique_ptr<Iconv> decoder, encoder;
};

CodePage::CodePage(std::string name) : name_(std::move(name)), impl_(std::make_unique<Impl>()) {
    if (isUtf8Name(name_)) {
        impl_->identity = true;
        return;
    }
    impl_->decoder = std::make_unique<Iconv>("UTF-8", name_);
    impl_->encoder = std::make_unique<Iconv>(name_, "UTF-8");
    if (!impl_->decoder->ok() || !impl_->encoder->ok())
        throw FormatError("", "the code page " + name_ + " is not supported on this system");
    // A code page is single-byte when every byte decodes alone (bytes it leaves undefined map to
    // U+FFFD); multi-byte pages such as CP932 fail on their lead bytes and keep using iconv.
    bool single = true;
    std::size_t undefined = 0;
    std::string out;
    std::size_t failedAt = 0;
    for (int b = 0; b < 256 && single; ++b) {
        char c = static_cast<char>(b);
        if (impl_->decoder->convert(std::string_view(&c, 1), out, failedAt) && !out.empty()) {
            impl_->toUtf8[static_cast<std::size_t>(b)] = out;
        } else if (b >= 0x80) {
            ++undefined;
            impl_->toUtf8[static_cast<std::size_t>(b)] = "\xEF\xBF\xBD";
        } else {
            single = false;
        }
    }
    // Lead-byte code pages leave many high bytes undefined on their own.
    if (single && undefined <= 32) {
        impl_->singleByte = true;
        for (int b = 0; b < 256; ++b) {
            const std::string& u = impl_->toUtf8[static_cast<std::size_t>(b)];
            if (u != "\xEF\xBF\xBD") impl_->fromUtf8.emplace(u, static_cast<char>(b));
        }
        // A byte the code page leaves undefined (0x81 in CP1252) reads as the character of the
        // same number (U+0081, as the WHATWG encodings read windows-1252), unless the page has
        // that character elsewhere, and that character writes back as the byte: such bytes
        // survive a round trip through text.
        for (int b = 0x80; b < 256; ++b) {
            std::string& u = impl_->toUtf8[static_cast<std::size_t>(b)];
            if (u != "\xEF\xBF\xBD") continue;
            std::string same{static_cast<char>(0xC0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))};
            if (impl_->fromUtf8.emplace(same, static_cast<char>(b)).second) u = same;
        }
    }
}

CodePage::~CodePage() = default;

std::string canonicalCodePageName(std::string_view name) {
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto allDigits = [](std::string_view s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    };
    for (std::string_view prefix : {"CP", "IBM", "WINDOWS-", "WINDOWS", "CP-"}) {
        std::string_view rest(upper);
        if (rest.rfind(prefix, 0) == 0 && allDigits(rest.substr(prefix.size())))
            return "CP" + std::string(rest.substr(prefix.size()));
    }
    if (allDigits(upper)) return "CP" + upper;
    return upper;
}

std::shared_ptr<const CodePage> CodePage::get(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const CodePage>> cache;
    std::lock_guard lock(mutex);
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    std::shared_ptr<const CodePage> page(new CodePage(name));
    cache.emplace(name, page);
    return page;
}

std::string CodePage::toUtf8(std::string_view bytes) const {
    if (impl_->identity) return std::string(bytes);
    if (impl_->singleByte) {
        std::string out;
        out.reserve(bytes.size());
        for (unsigned char c : bytes) {
            if (c < 0x80) out += static_cast<char>(c);
            else out += impl_->toUtf8[c];
        }
        return out;
    }
    std::lock_guard lock(impl_->mutex);
    // Keep what converts and mark each byte that does not, so that a damaged value still reads.
    std::string out, piece;
    while (!bytes.empty()) {
        std::size_t failedAt = 0;
        if (impl_->decoder->convert(bytes, piece, failedAt)) {
            out += piece;
            break;
        }
        out += piece;
        out += "\xEF\xBF\xBD";
        bytes.remove_prefix(failedAt + 1);
    }
    return out;
}

std::string CodePage::fromUtf8(std::string_view text) const {
    if (impl_->identity) return std::string(text);
    if (impl_->singleByte) {
        std::string out;
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size();) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (c < 0x80 && impl_->toUtf8[c].size() == 1 && impl_->toUtf8[c][0] == static_cast<char>(c)) {
                out += static_cast<char>(c);
                ++i;
                continue;
            }
            std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            auto it = impl_->fromUtf8.find(std::string(text.substr(i, len)));
            if (it == impl_->fromUtf8.end())
                throw FormatError("", "the text \"" + std::string(text) + "\" has a character (\"" +
                                          std::string(text.substr(i, len)) + "\") that the code page " + name_ +
                                          " cannot hold");
            out += it->second;
            i += len;
        }
        return out;
    }
    std::lock_guard lock(impl_->mutex);
    std::string out;
    std::size_t failedAt = 0;
    if (!impl_->encoder->convert(text, out, failedAt))
        throw FormatError("", "the text \"" + std::string(text) + "\" has a character that the code page " + name_ +
                                  " cannot hold");
    return out;
}

}  // namespace formats
