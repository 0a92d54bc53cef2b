// Collects the messages logged in one logging category while alive.
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace morvela::testing {

class LogCapture {
public:
    struct Message {
        QtMsgType type;
        QString text;
    };
    //! Captures the category's messages (e.g. "morvela.widgets.vistora") until destroyed.
    explicit LogCapture(const char* category);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QList<Message> messages() const;
    //! Whether a message of the type starts with the text.
    bool has(QtMsgType type, const QString& prefix) const;
    //! The first message of the type that starts with the text, or none.
    std::optional<QString> find(QtMsgType type, const QString& prefix) const;

private:
    QtMessageHandler previous_;
};

}  // namespace morvela::testing
