#pragma once
// Run-time errors as the original platform raised them: a number, a source and a description.
// Database errors carry the driver's own number and text.

#include <QByteArray>
#include <QString>
#include <concepts>
#include <exception>
#include <functional>
#include <utility>

namespace platform {

namespace err {
constexpr int Overflow = 6;
constexpr int TypeMismatch = 13;
constexpr int InvalidUseOfNull = 94;
constexpr int ObjectRequired = 424;
constexpr int CantCreateObject = 429;
constexpr int FileNotFound = 53;
constexpr int ItemNotFound = 3265;         // field name not in the recordset
constexpr int ObjectClosed = 3704;         // operation on a closed connection or recordset
constexpr int DatabaseError = -2147217900; // statement rejected and the driver gave no number
} // namespace err

class RuntimeError : public std::exception
{
public:
    RuntimeError(int number, QString source, QString description);
    int number() const { return m_number; }
    const QString &source() const { return m_source; }
    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    int m_number;
    QString m_source;
    QString m_description;
    QByteArray m_what;
};

[[noreturn]] void Raise(int number, const QString &source, const QString &description);

// The text as it may be shown or logged: passwords in it masked as ***. Covers URLs
// ("postgresql://u:***@host/db"), connection strings and configuration lines ("PWD=***;", "password=***")
// and SQL ("password '***'"). Every run-time error's description passes through it.
QString maskSecrets(const QString &text);

// The object, or run-time error 424 (object required) from source when there is none.
template <class T>
T *required(T *object, const QString &source, const QString &description = QStringLiteral("Object required"))
{
    if (!object)
        Raise(err::ObjectRequired, source, description);
    return object;
}

// The one error trap: runs body; a RuntimeError (or any other exception, as number 0 with its text) is
// handed to onError and swallowed. Returns true when body ran to its end.
bool Trap(const std::function<void()> &body, const std::function<void(const RuntimeError &)> &onError);

// Reports an error that no handler's trap took, as the program's last-chance handler does.
void reportUnhandled(const RuntimeError &error);

// A handler as Qt calls it, from a signal or an event filter: it runs under the one trap, and an error the
// handler lets through (one without a trap of its own, as defined) is reported by reportUnhandled there.
// An exception must never unwind through Qt's code.
template <class Handler> auto trapped(Handler handler)
{
    return [handler = std::move(handler)](
               auto &&...args) -> void requires std::invocable<const Handler &, decltype(args)...>
    {
        Trap([&] { handler(std::forward<decltype(args)>(args)...); }, reportUnhandled);
    };
}

} // namespace platform
