// LogCapture: a message handler that keeps one category's messages and passes nothing on.
#include "log_capture.h"

#include <QByteArray>

#include <mutex>

namespace morvela::testing {
namespace {

// Guards the global capture state, since the handler may be called from any thread that logs.
std::mutex capture_mutex;
// Null while no LogCapture is alive; the handler then keeps nothing.
QList<LogCapture::Message>* captured = nullptr;
QByteArray captured_category;

// The previous handler is never called, so messages of every category are swallowed while a
// capture lives; only those whose category matches exactly are kept.
void capture_handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    std::lock_guard<std::mutex> lock(capture_mutex);
    if (captured && context.category && captured_category == context.category) captured->append({type, text});
}

}  // namespace

LogCapture::LogCapture(const char* category) {
    std::lock_guard<std::mutex> lock(capture_mutex);
    captured = new QList<Message>();
    captured_category = category;
    previous_ = qInstallMessageHandler(capture_handler);
}

// The previous handler is put back first; the handler checks `captured` under the lock, so a late
// call after the delete keeps nothing.
LogCapture::~LogCapture() {
    qInstallMessageHandler(previous_);
    std::lock_guard<std::mutex> lock(capture_mutex);
    delete captured;
    captured = nullptr;
}

QList<LogCapture::Message> LogCapture::messages() const {
    std::lock_guard<std::mutex> lock(capture_mutex);
    return captured ? *captured : QList<Message>();
}

bool LogCapture::has(QtMsgType type, const QString& prefix) const { return find(type, prefix).has_value(); }

// Scans the copy that messages() returns, so the lock is not held during the search.
std::optional<QString> LogCapture::find(QtMsgType type, const QString& prefix) const {
    for (const Message& message : messages())
        if (message.type == type && message.text.startsWith(prefix)) return message.text;
    return std::nullopt;
}

}  // namespace morvela::testing
