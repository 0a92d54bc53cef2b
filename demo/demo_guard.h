// The demo host's error boundary: its logging category, and the guard every slot, lambda and event handler of the
// demo runs its body through, so that no exception reaches Qt.
#pragma once

#include <host/guard.h>

#include <QLoggingCategory>

#include <utility>

namespace morvela::demo {

Q_DECLARE_LOGGING_CATEGORY(demo_log)

//! Runs body; an exception is logged in morvela.demo with where it happened and swallowed.
template <typename Body>
void run_guarded(const char* where, Body&& body) {
    guarded(demo_log(), where, std::forward<Body>(body));
}

}  // namespace morvela::demo
