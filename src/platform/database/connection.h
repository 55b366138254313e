#pragma once
// Database access in the vocabulary of the original platform: Connection, Recordset, Field, Command.
// Statements are written in the suite's dialect; the connection's Dialect makes each backend accept them
// unchanged. Every failed statement raises a RuntimeError carrying the driver's number and text.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

namespace platform {

class Dialect;

enum class Backend
{
    SQLite,
    PostgreSQL,
    ODBC
};

struct LoggedStatement
{
    QString text;        // the statement as the caller wrote it, before any rewrite
    QVariantList values; // parameter values in marker order (empty for plain statements)
};

// One value read from a recordset. SQL NULL stays distinct from every other value.
class Field
{
public:
    Field() = default;
    Field(QString name, QVariant value) : m_name(std::move(name)), m_value(std::move(value)) {}

    const QString &Name() const { return m_name; }
    const QVariant &Value() const { return m_value; }
    bool isNull() const { return m_value.isNull(); }

    // The value assigned as text: a NULL raises run-time error 94 (invalid use of Null).
    // Dates read as "dd/mm/yyyy" (with the time when it is not midnight).
    QString text() const;
    // The value joined to an empty string: a NULL gives "".
    QString joinEmpty() const;
    qint32 toLong() const;    // NULL raises 94; a value out of range raises 6 (overflow)
    qint16 toInteger() const; // 16 bits; out of range raises 6
    double toDouble() const;
    QDate toDate() const; // NULL raises 94
    bool toBool() const;

private:
    QString m_name;
    QVariant m_value;
};

// A recordset read whole when it is opened (the module's lists are read in one pass).
// Fields are found by name without regard to case.
class Recordset
{
public:
    Recordset();
    ~Recordset();
    Recordset(Recordset &&) noexcept;
    Recordset &operator=(Recordset &&) noexcept;
    Recordset(const Recordset &) = delete;
    Recordset &operator=(const Recordset &) = delete;

    // Opens sql on con; the cursor and lock types of the original are accepted and ignored.
    void Open(const QString &sql, class Connection &con);
    void Close();
    bool isOpen() const;

    bool isBOF() const;
    bool isEOF() const;
    void MoveFirst();
    void MoveNext();
    void MovePrevious();
    void MoveLast();
    int RecordCount() const;
    int AbsolutePosition() const; // 1-based; 0 when at BOF or EOF

    int fieldCount() const;
    QString fieldName(int index) const;
    Field Fields(int index) const;           // raises 3265 when out of range, 3021 at BOF/EOF
    Field Fields(const QString &name) const; // raises 3265 when there is no such field
    Field operator[](const QString &name) const { return Fields(name); }
    Field operator[](int index) const { return Fields(index); }

    // Keyset editing: AddNew, then setValue for the fields to write, then Update inserts the row into the
    // table that the opening statement selects from.
    void AddNew();
    void setValue(const QString &field, const QVariant &value);
    void Update();

    int RecordsAffected() const;

private:
    friend class Connection;
    friend class Command;
    struct Data;
    std::unique_ptr<Data> d;
};

// A lock on a name, held by one connection at a time across its transactions: another connection, in this
// process or another, that asks for the same name waits until the holder releases it, by release() or by
// letting it go out of scope. A process that dies releases what it held. Empty when default-constructed.
class KeyLock
{
public:
    // What an engine holds; destroying it releases the lock and never raises.
    class Holder
    {
    public:
        virtual ~Holder() = default;
    };

    KeyLock() = default;
    explicit KeyLock(std::unique_ptr<Holder> holder) : m_holder(std::move(holder)) {}
    KeyLock(KeyLock &&) noexcept = default;
    KeyLock &operator=(KeyLock &&) noexcept = default;
    KeyLock(const KeyLock &) = delete;
    KeyLock &operator=(const KeyLock &) = delete;

    void release() { m_holder.reset(); }
    bool isHeld() const { return m_holder != nullptr; }

private:
    std::unique_ptr<Holder> m_holder;
};

class Connection : public QObject
{
    Q_OBJECT
public:
    explicit Connection(QObject *parent = nullptr);
    ~Connection() override;

    // Opens from a URL: a bare path or "sqlite:PATH", "postgresql://user[:password]@host:port/db" (a host
    // starting with "/" or written %2F... is a Unix-socket folder; "?host=/path" is accepted too),
    // "odbc:DSN". Raises on failure with the driver's text.
    void Open(const QString &url);
    void Close();
    bool isOpen() const;
    QString url() const;
    Backend backend() const;
    Dialect &dialect() const; // raises 3704 when closed

    // Runs one statement in the suite's dialect. A SELECT returns its rows; other statements return an
    // empty, closed recordset whose RecordsAffected tells how many rows changed.
    Recordset Execute(const QString &sql);

    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    int transactionLevel() const;

    // Waits until no other connection holds the lock named key, then holds it (KeyLock). Raises when the
    // engine cannot take it. Through ODBC the engine behind the data source is unknown and nothing is held.
    [[nodiscard]] KeyLock lockKey(const QString &key);
    // On by default. Off, lockKey holds nothing: only for measuring what the locks cost under contention
    // (the concurrency test's workers).
    void setKeyLocksEnabled(bool on);

    // While enabled, every statement run on this connection, in order, with its parameter values. A test
    // instrument: off unless switched on, as it keeps every bound value (a scan's bytes too) alive.
    const QList<LoggedStatement> &statementLog() const;
    void clearStatementLog();
    void setStatementLogEnabled(bool on);

    // For the platform's own classes (Command, Recordset).
    QSqlDatabase &database() const;
    void log(const QString &text, const QVariantList &values = {});

    // Raises a RuntimeError from the driver's last error.
    [[noreturn]] void raiseDriverError(const class QSqlError &error, const QString &sql) const;

Q_SIGNALS:
    void opened();
    void closed();

private:
    struct Data;
    std::unique_ptr<Data> d;
};

// A statement with "?" markers, executed with one list of values in marker order. An invalid QVariant (or a
// null one) is sent as NULL.
class Command
{
public:
    explicit Command(Connection &activeConnection);
    ~Command();

    void setCommandText(const QString &text);
    const QString &CommandText() const;
    // Counts the markers of the current text and prepares it once; Execute re-uses the prepared statement.
    void ParametersRefresh();
    int parameterCount() const;
    Recordset Execute(const QVariantList &values);

private:
    struct Data;
    std::unique_ptr<Data> d;
};

// What Open makes of a URL: its backend, and the file a SQLite URL opens ("" for the other backends).
Backend backendOfUrl(const QString &url);
QString sqliteFileOf(const QString &url);
// The URL as it may be shown in a message: a password in it is masked ("postgresql://u:***@host/db").
QString printableUrl(const QString &url);

// The database the host program opened, for a component that logs on by itself (the report engine) and
// is told no other; "" until the host says.
void setHostDatabaseUrl(const QString &url);
QString hostDatabaseUrl();

// Binary values in and out of files (the original's binary Stream).
QByteArray LoadFromFile(const QString &path);                  // raises 53 when the file cannot be read
void SaveToFile(const QString &path, const QByteArray &bytes); // overwrites; raises on failure

} // namespace platform
