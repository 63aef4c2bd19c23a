// Every event handler runs through Guarded: an exception that escapes the handler is shown in an
// error box captioned with the application title, EAbort is dropped silently, and whatever the
// handler did before the failure stays done.
#pragma once

#include <functional>
#include <utility>

namespace forms {

void Guarded(const std::function<void()>& handler);

// Wraps a handler for QObject::connect: the slot's arguments are passed through.
template <class F>
auto guarded(F handler) {
    return [handler = std::move(handler)](auto&&... args) {
        Guarded([&] { handler(std::forward<decltype(args)>(args)...); });
    };
}

}  // namespace forms
