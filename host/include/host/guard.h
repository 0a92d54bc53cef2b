// The error boundary of Qt entry points: no exception may leave an event handler, slot or timer.
#pragma once

#include <QLoggingCategory>
#include <QString>

#include <exception>
#include <utility>

namespace morvela {

//! Type and text of the exception being handled (call only inside a catch block).
QString describe_current_exception();

//! Runs body; an exception is logged at warning level in the category as "<where>: <type>: <text>"
//! and swallowed, so the widget stays usable. Returns false when body threw.
template <typename Body>
bool guarded(const QLoggingCategory& category, const char* where, Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
        return true;
    } catch (...) {
        try {
            const QString text = describe_current_exception();
            qCWarning(category, "%s: %s", where, qUtf8Printable(text));
        } catch (...) {
        }
        return false;
    }
}

}  // namespace morvela
