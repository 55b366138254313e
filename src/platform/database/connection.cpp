#include "connection.h"

#include "platform/database/dialect.h"
#include "platform/runtime/errors.h"

#include <QAtomicInt>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>
#include <limits>

namespace platform {

namespace {

constexpr int NoCurrentRecord = 3021; // BOF or EOF is true
constexpr int WriteToFileFailed = 3004;
constexpr int NotUpdatable = 3251; // the operation is not allowed on this recordset
const QString Source = QStringLiteral("platform");

QString uniqueConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("agr-connection-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

// Where and how to connect, read from the connection URL.
struct Target
{
    Backend backend = Backend::SQLite;
    QString databaseName;
    QString host;
    int port = -1;
    QString user;
    QString password;
    QStringList options; // driver connect options
};

Target parseUrl(const QString &url)
{
    Target t;
    const auto startsWith = [&](const char *prefix) {
        return url.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
    };
    if (startsWith("odbc://")) {
        // odbc://user:password@DSN: the data source with the credentials given beside it (percent-encoded).
        t.backend = Backend::ODBC;
        const QString rest = url.mid(7);
        const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
        t.databaseName = QUrl::fromPercentEncoding(rest.mid(at + 1).toUtf8());
        if (at >= 0) {
            const QString credentials = rest.left(at);
            const qsizetype colon = credentials.indexOf(QLatin1Char(':'));
            t.user = QUrl::fromPercentEncoding(credentials.left(colon).toUtf8());
            if (colon >= 0)
                t.password = QUrl::fromPercentEncoding(credentials.mid(colon + 1).toUtf8());
        }
        return t;
    }
    if (startsWith("odbc:")) {
        t.backend = Backend::ODBC;
        t.databaseName = url.mid(5);
        return t;
    }
    if (startsWith("postgresql://") || startsWith("postgres://")) {
        t.backend = Backend::PostgreSQL;
        const qsizetype afterScheme = url.indexOf(QStringLiteral("://")) + 3;
        qsizetype authorityEnd = afterScheme;
        while (authorityEnd < url.size() && url.at(authorityEnd) != QLatin1Char('/') &&
               url.at(authorityEnd) != QLatin1Char('?'))
            ++authorityEnd;
        QString authority = url.mid(afterScheme, authorityEnd - afterScheme);
        QString path;
        QString query;
        const qsizetype queryStart = url.indexOf(QLatin1Char('?'), authorityEnd);
        // A socket folder written with plain slashes: "user@/run/pg:5432/db" (the last "/" starts the
        // database name).
        if ((authority.isEmpty() || authority.endsWith(QLatin1Char('@'))) && authorityEnd < url.size() &&
            url.at(authorityEnd) == QLatin1Char('/')) {
            const qsizetype end = queryStart >= 0 ? queryStart : url.size();
            const qsizetype lastSlash = url.lastIndexOf(QLatin1Char('/'), end - 1);
            if (lastSlash > authorityEnd) {
                authority += url.mid(authorityEnd, lastSlash - authorityEnd);
                authorityEnd = lastSlash;
            }
        }
        if (queryStart >= 0) {
            path = url.mid(authorityEnd, queryStart - authorityEnd);
            query = url.mid(queryStart + 1);
        } else {
            path = url.mid(authorityEnd);
        }
        const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
        if (at >= 0) {
            const QString userInfo = authority.left(at);
            authority = authority.mid(at + 1);
            const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
            t.user = QUrl::fromPercentEncoding(userInfo.left(colon).toUtf8());
            if (colon >= 0)
                t.password = QUrl::fromPercentEncoding(userInfo.mid(colon + 1).toUtf8());
        }
        const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
        if (colon >= 0 && !authority.endsWith(QLatin1Char(']'))) {
            t.port = authority.mid(colon + 1).toInt();
            authority = authority.left(colon);
        }
        t.host = QUrl::fromPercentEncoding(authority.toUtf8());
        if (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        t.databaseName = QUrl::fromPercentEncoding(path.toUtf8());
        const QUrlQuery params(query);
        for (const auto &[key, value] : params.queryItems(QUrl::FullyDecoded)) {
            if (key == QLatin1String("host"))
                t.host = value;
            else if (key == QLatin1String("port"))
                t.port = value.toInt();
            else if (key == QLatin1String("user"))
                t.user = value;
            else if (key == QLatin1String("password"))
                t.password = value;
            else if (key == QLatin1String("dbname"))
                t.databaseName = value;
            else
                t.options.append(key + QLatin1Char('=') + value);
        }
        return t;
    }
    t.backend = Backend::SQLite;
    QString path = startsWith("sqlite:") ? url.mid(7) : url;
    if (path.startsWith(QLatin1String("///")))
        path.remove(0, 2);
    t.databaseName = path;
    // A second connection to the same file waits for a writer instead of failing at once.
    t.options.append(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    return t;
}

int errorNumber(const QSqlError &error)
{
    bool numeric = false;
    const int native = error.nativeErrorCode().toInt(&numeric);
    return numeric ? native : err::DatabaseError;
}

QString errorText(const QSqlError &error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    return text;
}

// Text values given to a statement are never NULL by accident: a null QString is the empty text.
QVariant bindable(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    if (value.typeId() == QMetaType::QString && value.toString().isNull())
        return QVariant(QString(QLatin1String("")));
    return value;
}

QString dateText(const QDate &date)
{
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

[[noreturn]] void raiseInvalidUseOfNull(const QString &name)
{
    Raise(err::InvalidUseOfNull, Source,
          QStringLiteral("Invalid use of Null") +
              (name.isEmpty() ? QString() : QStringLiteral(" (") + name + ')'));
}

[[noreturn]] void raiseTypeMismatch(const QString &name)
{
    Raise(err::TypeMismatch, Source, QStringLiteral("Type mismatch (") + name + QLatin1Char(')'));
}

// A whole number from a field value, rounded half to even as the platform's conversions round.
qint64 wholeNumber(const QVariant &v, const QString &name, qint64 lowest, qint64 highest)
{
    bool ok = false;
    double d = 0;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? -1 : 0;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qint64 n = v.toLongLong(&ok);
        if (!ok || n < lowest || n > highest)
            Raise(err::Overflow, Source, QStringLiteral("Overflow (") + name + QLatin1Char(')'));
        return n;
    }
    case QMetaType::QString:
        d = v.toString().trimmed().toDouble(&ok);
        break;
    default:
        d = v.toDouble(&ok);
        break;
    }
    if (!ok)
        raiseTypeMismatch(name);
    d = std::nearbyint(d);
    if (!(d >= static_cast<double>(lowest) && d <= static_cast<double>(highest)))
        Raise(err::Overflow, Source, QStringLiteral("Overflow (") + name + QLatin1Char(')'));
    return static_cast<qint64>(d);
}

QDate dateFromText(const QString &text)
{
    const QString t = text.trimmed();
    for (const char *format : {"dd/MM/yyyy", "d/M/yyyy", "yyyy-MM-dd", "yyyyMMdd"}) {
        const QDate d = QDate::fromString(t, QLatin1String(format));
        if (d.isValid())
            return d;
    }
    // a date with a time after it
    return t.size() > 10 ? dateFromText(t.left(10)) : QDate();
}

// The table that a keyset recordset edits: the one its "select * from X ..." reads.
QString tableOfSelect(const QString &sql)
{
    static const QRegularExpression from(QStringLiteral("\\bfrom\\s+([A-Za-z_][A-Za-z0-9_.]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = from.match(sql);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

// ---- Field ---------------------------------------------------------------------------------------

QString Field::text() const
{
    if (isNull())
        raiseInvalidUseOfNull(m_name);
    switch (m_value.typeId()) {
    case QMetaType::QDate:
        return dateText(m_value.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = m_value.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dateText(dt.date());
        return dateText(dt.date()) + QLatin1Char(' ') + dt.time().toString(QStringLiteral("HH:mm:ss"));
    }
    case QMetaType::Bool:
        return m_value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QByteArray:
        return QString::fromLatin1(m_value.toByteArray());
    default:
        return m_value.toString();
    }
}

QString Field::joinEmpty() const
{
    return isNull() ? QString(QLatin1String("")) : text();
}

qint32 Field::toLong() const
{
    if (isNull())
        raiseInvalidUseOfNull(m_name);
    return static_cast<qint32>(
        wholeNumber(m_value, m_name, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

qint16 Field::toInteger() const
{
    if (isNull())
        raiseInvalidUseOfNull(m_name);
    return static_cast<qint16>(
        wholeNumber(m_value, m_name, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()));
}

double Field::toDouble() const
{
    if (isNull())
        raiseInvalidUseOfNull(m_name);
    bool ok = false;
    const double d = m_value.typeId() == QMetaType::QString ? m_value.toString().trimmed().toDouble(&ok)
                                                            : m_value.toDouble(&ok);
    if (!ok)
        raiseTypeMismatch(m_name);
    return d;
}

QDate Field::toDate() const
{
    if (isNull())
        raiseInvalidUseOfNull(m_name);
    QDate d;
    switch (m_value.typeId()) {
    case QMetaType::QDate:
        d = m_value.toDate();
        break;
    case QMetaType::QDateTime:
        d = m_value.toDateTime().date();
        break;
    case QMetaType::QString:
        d = dateFromText(m_value.toString());
        break;
    default:
        break;
    }
    if (!d.isValid())
        raiseTypeMismatch(m_name);
    return d;
}

bool Field::toBool() const
{
    if (isNull())
        raiseInvalidUseOfNull(m_name);
    if (m_value.typeId() == QMetaType::QString) {
        const QString t = m_value.toString().trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (!ok)
            raiseTypeMismatch(m_name);
        return d != 0;
    }
    return m_value.toBool();
}

// ---- Recordset -----------------------------------------------------------------------------------

struct Recordset::Data
{
    bool open = false;
    QStringList names;
    // Row after row. A QList, as it grows by moving its values' bytes (a large result is read without
    // knowing how many rows come), where a vector would copy each value at every growth.
    QList<QVariant> cells;
    int columns = 0;
    int rows = 0;
    int position = -1; // -1 BOF, rows EOF
    int affected = -1;

    // Keyset editing
    QPointer<Connection> connection;
    QString table;
    bool adding = false;
    QStringList pendingNames;
    QVariantList pendingValues;

    void requireOpen() const
    {
        if (!open)
            Raise(err::ObjectClosed, Source,
                  QStringLiteral("Operation is not allowed when the object is closed."));
    }

    int indexOf(const QString &name) const
    {
        for (int i = 0; i < columns; ++i)
            if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    // Reads every row of an executed query.
    void load(QSqlQuery &query, const Dialect &dialect)
    {
        const QSqlRecord record = query.record();
        columns = record.count();
        names.clear();
        names.reserve(columns);
        for (int i = 0; i < columns; ++i)
            names.append(record.fieldName(i));
        const QStringList declared = dialect.declaredTypes(query);
        std::vector<int> converted;
        for (int i = 0; i < declared.size() && i < columns; ++i)
            if (!declared.at(i).isEmpty())
                converted.push_back(i);
        cells.clear();
        cells.reserve(qsizetype(columns) * 64);
        rows = 0;
        while (query.next()) {
            for (int i = 0; i < columns; ++i)
                cells.push_back(query.value(i));
            for (int i : converted) {
                QVariant &cell = cells[cells.size() - (columns - i)];
                cell = dialect.readValue(cell, declared.at(i));
            }
            ++rows;
        }
        open = true;
        position = rows > 0 ? 0 : -1;
    }
};

Recordset::Recordset() : d(std::make_unique<Data>()) {}
Recordset::~Recordset() = default;
Recordset::Recordset(Recordset &&) noexcept = default;
Recordset &Recordset::operator=(Recordset &&) noexcept = default;

void Recordset::Open(const QString &sql, Connection &con)
{
    *this = con.Execute(sql);
    d->connection = &con;
    d->table = tableOfSelect(sql);
}

void Recordset::Close()
{
    *d = Data();
}

bool Recordset::isOpen() const
{
    return d->open;
}

bool Recordset::isBOF() const
{
    d->requireOpen();
    return d->rows == 0 || d->position < 0;
}

bool Recordset::isEOF() const
{
    d->requireOpen();
    return d->rows == 0 || d->position >= d->rows;
}

void Recordset::MoveFirst()
{
    d->requireOpen();
    d->position = d->rows > 0 ? 0 : -1;
}

void Recordset::MoveNext()
{
    if (isEOF())
        Raise(NoCurrentRecord, Source,
              QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
    ++d->position;
}

void Recordset::MovePrevious()
{
    if (isBOF())
        Raise(NoCurrentRecord, Source,
              QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
    --d->position;
}

void Recordset::MoveLast()
{
    d->requireOpen();
    d->position = d->rows > 0 ? d->rows - 1 : -1;
}

int Recordset::RecordCount() const
{
    d->requireOpen();
    return d->rows;
}

int Recordset::AbsolutePosition() const
{
    return isBOF() || isEOF() ? 0 : d->position + 1;
}

int Recordset::fieldCount() const
{
    d->requireOpen();
    return d->columns;
}

QString Recordset::fieldName(int index) const
{
    d->requireOpen();
    if (index < 0 || index >= d->columns)
        Raise(err::ItemNotFound, Source,
              QStringLiteral(
                  "Item cannot be found in the collection corresponding to the requested name or ordinal."));
    return d->names.at(index);
}

Field Recordset::Fields(int index) const
{
    const QString name = fieldName(index);
    if (isBOF() || isEOF())
        Raise(NoCurrentRecord, Source,
              QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
    return Field(name, d->cells.at(qsizetype(d->position) * d->columns + index));
}

Field Recordset::Fields(const QString &name) const
{
    d->requireOpen();
    const int index = d->indexOf(name);
    if (index < 0)
        Raise(err::ItemNotFound, Source,
              QStringLiteral(
                  "Item cannot be found in the collection corresponding to the requested name or ordinal (") +
                  name + QLatin1Char(')'));
    return Fields(index);
}

void Recordset::AddNew()
{
    d->requireOpen();
    if (d->table.isEmpty() || !d->connection)
        Raise(NotUpdatable, Source, QStringLiteral("Current Recordset does not support updating."));
    d->adding = true;
    d->pendingNames.clear();
    d->pendingValues.clear();
    d->cells.resize(d->cells.size() + d->columns);
    ++d->rows;
    d->position = d->rows - 1;
}

void Recordset::setValue(const QString &field, const QVariant &value)
{
    d->requireOpen();
    if (!d->adding)
        Raise(NotUpdatable, Source, QStringLiteral("Current Recordset does not support updating."));
    const int index = d->indexOf(field);
    if (index < 0 && d->columns > 0)
        Raise(err::ItemNotFound, Source,
              QStringLiteral(
                  "Item cannot be found in the collection corresponding to the requested name or ordinal (") +
                  field + QLatin1Char(')'));
    const QString name = index >= 0 ? d->names.at(index) : field;
    const qsizetype pending = d->pendingNames.indexOf(name);
    if (pending >= 0) {
        d->pendingValues[pending] = value;
    } else {
        d->pendingNames.append(name);
        d->pendingValues.append(value);
    }
    if (index >= 0)
        d->cells[qsizetype(d->position) * d->columns + index] = value;
}

void Recordset::Update()
{
    d->requireOpen();
    if (!d->adding)
        return;
    if (!d->connection)
        Raise(err::ObjectClosed, Source,
              QStringLiteral("Operation is not allowed when the object is closed."));
    QStringList markers;
    for (qsizetype i = 0; i < d->pendingNames.size(); ++i)
        markers.append(QStringLiteral("?"));
    QString sql = QStringLiteral("insert into ") + d->table;
    if (d->pendingNames.isEmpty())
        sql += QStringLiteral(" default values");
    else
        sql += QStringLiteral(" (") + d->pendingNames.join(QLatin1Char(',')) + QStringLiteral(") values (") +
               markers.join(QLatin1Char(',')) + QLatin1Char(')');
    Command command(*d->connection);
    command.setCommandText(sql);
    command.ParametersRefresh();
    const Recordset result = command.Execute(d->pendingValues);
    d->affected = result.RecordsAffected();
    d->adding = false;
    d->pendingNames.clear();
    d->pendingValues.clear();
}

int Recordset::RecordsAffected() const
{
    return d->affected;
}

// ---- Connection ----------------------------------------------------------------------------------

struct Connection::Data
{
    QString name;
    QString url;
    Backend backend = Backend::SQLite;
    std::unique_ptr<Dialect> dialect;
    QSqlDatabase db;
    QList<LoggedStatement> log;
    bool logEnabled = false;
    bool keyLocksEnabled = true;
    int transactionLevel = 0;
};

Connection::Connection(QObject *parent) : QObject(parent), d(std::make_unique<Data>()) {}

Connection::~Connection()
{
    if (isOpen())
        Close();
}

void Connection::Open(const QString &url)
{
    if (isOpen())
        Close();
    const Target target = parseUrl(url);
    std::unique_ptr<Dialect> dialect = Dialect::create(target.backend);
    const QString driver = dialect->driverName();
    const QString name = uniqueConnectionName();
    QString failure;
    int number = err::DatabaseError;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
        if (!db.isValid()) {
            failure = QStringLiteral("driver ") + driver + QStringLiteral(" is not available");
        } else {
            db.setDatabaseName(target.databaseName);
            if (!target.host.isEmpty())
                db.setHostName(target.host);
            if (target.port > 0)
                db.setPort(target.port);
            if (!target.user.isEmpty())
                db.setUserName(target.user);
            if (!target.password.isEmpty())
                db.setPassword(target.password);
            db.setConnectOptions(target.options.join(QLatin1Char(';')));
            if (db.open()) {
                d->db = db;
            } else {
                failure = errorText(db.lastError());
                number = errorNumber(db.lastError());
            }
        }
    }
    if (!d->db.isValid()) {
        QSqlDatabase::removeDatabase(name);
        Raise(number, driver,
              QStringLiteral("cannot open database ") + printableUrl(url) + QStringLiteral(": ") + failure);
    }
    d->name = name;
    d->url = url;
    d->backend = target.backend;
    d->dialect = std::move(dialect);
    d->transactionLevel = 0;
    QString prepareFailure;
    Trap(
        [&] {
            d->dialect->prepare(d->db);
            d->dialect->install(*this);
        },
        [&](const RuntimeError &e) { prepareFailure = e.description(); });
    if (!prepareFailure.isEmpty()) {
        Close();
        Raise(err::DatabaseError, driver,
              QStringLiteral("cannot open database ") + printableUrl(url) + QStringLiteral(": ") +
                  prepareFailure);
    }
    Q_EMIT opened();
}

void Connection::Close()
{
    if (!d->db.isValid())
        return;
    d->db.close();
    d->db = QSqlDatabase();
    QSqlDatabase::removeDatabase(d->name);
    d->dialect.reset();
    d->transactionLevel = 0;
    Q_EMIT closed();
}

bool Connection::isOpen() const
{
    return d->db.isValid() && d->db.isOpen();
}

QString Connection::url() const
{
    return d->url;
}

Backend Connection::backend() const
{
    return d->backend;
}

Dialect &Connection::dialect() const
{
    if (!isOpen() || !d->dialect)
        Raise(err::ObjectClosed, Source,
              QStringLiteral("Operation is not allowed when the object is closed."));
    return *d->dialect;
}

Recordset Connection::Execute(const QString &sql)
{
    Dialect &engine = dialect();
    log(sql);
    QSqlQuery query(d->db);
    query.setForwardOnly(true);
    if (!query.exec(engine.translate(sql)))
        raiseDriverError(query.lastError(), sql);
    Recordset rs;
    if (query.isSelect()) {
        rs.d->load(query, engine);
    } else {
        rs.d->affected = query.numRowsAffected();
    }
    return rs;
}

void Connection::BeginTrans()
{
    QSqlError error;
    if (!dialect().beginTransaction(d->db, error))
        raiseDriverError(error, QStringLiteral("BeginTrans"));
    ++d->transactionLevel;
}

void Connection::CommitTrans()
{
    dialect();
    if (!d->db.commit())
        raiseDriverError(d->db.lastError(), QStringLiteral("CommitTrans"));
    d->transactionLevel = 0;
}

void Connection::RollbackTrans()
{
    dialect();
    if (!d->db.rollback())
        raiseDriverError(d->db.lastError(), QStringLiteral("RollbackTrans"));
    d->transactionLevel = 0;
}

int Connection::transactionLevel() const
{
    return d->transactionLevel;
}

KeyLock Connection::lockKey(const QString &key)
{
    Dialect &engine = dialect();
    if (!d->keyLocksEnabled)
        return KeyLock();
    return KeyLock(engine.lockKey(*this, key));
}

void Connection::setKeyLocksEnabled(bool on)
{
    d->keyLocksEnabled = on;
}

const QList<LoggedStatement> &Connection::statementLog() const
{
    return d->log;
}

void Connection::clearStatementLog()
{
    d->log.clear();
}

void Connection::setStatementLogEnabled(bool on)
{
    d->logEnabled = on;
}

QSqlDatabase &Connection::database() const
{
    return d->db;
}

void Connection::log(const QString &text, const QVariantList &values)
{
    if (d->logEnabled)
        d->log.append(LoggedStatement{text, values});
}

void Connection::raiseDriverError(const QSqlError &error, const QString &sql) const
{
    Q_UNUSED(sql)
    const QString driver = d->db.isValid() ? d->db.driverName() : Dialect::create(d->backend)->driverName();
    Raise(errorNumber(error), driver, errorText(error));
}

// ---- Command -------------------------------------------------------------------------------------

struct Command::Data
{
    Connection *connection = nullptr;
    QString text;
    std::unique_ptr<QSqlQuery> prepared;
    QStringList parameterTypes;
    int markers = 0;
};

Command::Command(Connection &activeConnection) : d(std::make_unique<Data>())
{
    d->connection = &activeConnection;
}

Command::~Command() = default;

void Command::setCommandText(const QString &text)
{
    d->text = text;
    d->prepared.reset();
    d->parameterTypes.clear();
    d->markers = 0;
}

const QString &Command::CommandText() const
{
    return d->text;
}

void Command::ParametersRefresh()
{
    Dialect &engine = d->connection->dialect();
    d->prepared.reset();
    d->markers = countParameterMarkers(d->text);
    auto query = std::make_unique<QSqlQuery>(d->connection->database());
    query->setForwardOnly(true);
    if (!query->prepare(engine.translate(d->text)))
        d->connection->raiseDriverError(query->lastError(), d->text);
    d->parameterTypes =
        d->markers > 0 ? engine.preparedParameterTypes(d->connection->database()) : QStringList();
    if (d->parameterTypes.size() != d->markers)
        d->parameterTypes.clear();
    d->prepared = std::move(query);
}

int Command::parameterCount() const
{
    return d->markers;
}

Recordset Command::Execute(const QVariantList &values)
{
    Dialect &engine = d->connection->dialect();
    if (!d->prepared)
        ParametersRefresh();
    if (values.size() != d->markers)
        Raise(err::DatabaseError, Source,
              QStringLiteral("The statement has %1 parameters but %2 values were given.")
                  .arg(d->markers)
                  .arg(values.size()));
    d->connection->log(d->text, values);
    QSqlQuery &query = *d->prepared;
    for (int i = 0; i < values.size(); ++i) {
        const QVariant value = bindable(values.at(i));
        query.bindValue(
            i, i < d->parameterTypes.size() ? engine.parameterValue(value, d->parameterTypes.at(i)) : value);
    }
    if (!query.exec())
        d->connection->raiseDriverError(query.lastError(), d->text);
    Recordset rs;
    if (query.isSelect()) {
        rs.d->load(query, engine);
        query.finish();
    } else {
        rs.d->affected = query.numRowsAffected();
    }
    return rs;
}

namespace {
QString &hostUrl()
{
    static QString url;
    return url;
}
} // namespace

void setHostDatabaseUrl(const QString &url)
{
    hostUrl() = url;
}

QString hostDatabaseUrl()
{
    return hostUrl();
}

Backend backendOfUrl(const QString &url)
{
    return parseUrl(url).backend;
}

QString sqliteFileOf(const QString &url)
{
    const Target target = parseUrl(url);
    return target.backend == Backend::SQLite ? target.databaseName : QString();
}

QString printableUrl(const QString &url)
{
    return maskSecrets(url);
}

// ---- binary files --------------------------------------------------------------------------------

QByteArray LoadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Raise(err::FileNotFound, Source, QStringLiteral("File could not be opened: ") + path);
    return file.readAll();
}

void SaveToFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        Raise(WriteToFileFailed, Source,
              QStringLiteral("Write to file failed: ") + path + QStringLiteral(" (") + file.errorString() +
                  QLatin1Char(')'));
    if (file.write(bytes) != bytes.size() || !file.flush())
        Raise(WriteToFileFailed, Source,
              QStringLiteral("Write to file failed: ") + path + QStringLiteral(" (") + file.errorString() +
                  QLatin1Char(')'));
}

} // namespace platform
