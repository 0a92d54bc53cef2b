// Describing exceptions for the error boundary and for logged failures.
#include <host/guard.h>

#include <Standard_Failure.hxx>

#include <typeinfo>

namespace morvela {

// The bare rethrow lets the catch clauses sort the active exception by type; with no exception
// being handled it calls std::terminate.
QString describe_current_exception() {
    try {
        throw;
    } catch (const Standard_Failure& failure) {
        // A null message string becomes empty text.
        const char* text = failure.GetMessageString();
        return QStringLiteral("%1: %2").arg(QString::fromLatin1(failure.DynamicType()->Name()),
                                            QString::fromUtf8(text ? text : ""));
    } catch (const std::exception& error) {
        // The type name comes from typeid, so its spelling depends on the compiler.
        return QStringLiteral("%1: %2").arg(QString::fromLatin1(typeid(error).name()), QString::fromUtf8(error.what()));
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

}  // namespace morvela
