// An ordered list of text lines that tells its owner when it changes (a query's SQL text).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace db {

class TStrings {
public:
    int Count() const { return static_cast<int>(lines_.size()); }
    const std::string& operator[](int i) const { return lines_.at(static_cast<std::size_t>(i)); }
    const std::vector<std::string>& lines() const { return lines_; }

    void Clear() { change([&] { lines_.clear(); }); }
    void Add(const std::string& line) { change([&] { lines_.push_back(line); }); }
    void Set(int i, const std::string& line) { change([&] { lines_.at(static_cast<std::size_t>(i)) = line; }); }
    void Assign(std::vector<std::string> lines) { change([&] { lines_ = std::move(lines); }); }
    // Each line followed by a line break.
    std::string Text(const char* lineBreak = "\n") const {
        std::string out;
        for (const auto& l : lines_) out += l + lineBreak;
        return out;
    }

    // Runs before every change (a query closes itself here).
    std::function<void()> OnChanging;

private:
    template <class F>
    void change(F f) {
        if (OnChanging) OnChanging();
        f();
    }
    std::vector<std::string> lines_;
};

}  // namespace db
