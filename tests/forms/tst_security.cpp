// What a login may do: the clerk's login on PostgreSQL does a clerk's whole walk through the forms and
// nothing more, sees only its own departments even in plain SQL, and the activity log's chain finds a quiet
// edit, whoever writes at the same time. Passwords stay out of messages and readable configuration.

#include "data/access.h"
#include "data/schema.h"
#include "forms/agreement/frmagreementreg.h"
#include "forms/gridcolumn.h"
#include "forms/list/frmmaster.h"
#include "module/modulecontext.h"
#include "platform/database/connection.h"
#include "platform/grid/flexgrid.h"
#include "platform/ui/seams.h"
#include "suite/activitychain.h"
#include "suite/auditservice.h"
#include "suite/faultservice.h"
#include "suite/reportengine.h"
#include "suite/suite.h"
#include "support/formtest.h"
#include "support/testdb.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <atomic>
#include <thread>
#include <vector>

namespace demo = agr::schema::demo;
using agr::col;
using agr::ListCol;

namespace {

const QString Clerk = QLatin1String(agr::schema::DemoClerkLogin);

bool isPostgres(const QString &url)
{
    return platform::backendOfUrl(url) == platform::Backend::PostgreSQL;
}

QString hostProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/agreement-register");
}

// The host program's exit status and its stderr.
int runHost(const QStringList &arguments, QString *err = nullptr, QString *out = nullptr)
{
    QProcess process;
    process.start(hostProgram(), arguments);
    if (!process.waitForFinished(120000))
        return -1;
    if (err)
        *err = QString::fromUtf8(process.readAllStandardError());
    if (out)
        *out = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

std::unique_ptr<platform::Connection> open(const QString &url)
{
    auto con = std::make_unique<platform::Connection>();
    con->Open(url);
    return con;
}

qint64 logId(platform::Connection &con, int nth)
{
    return agrtest::scalar(con,
                           QStringLiteral("select LogID from aActivityLog order by LogID limit 1 offset ") +
                               QString::number(nth - 1))
        .toLongLong();
}

} // namespace

class tst_Security : public QObject
{
    Q_OBJECT

    std::unique_ptr<platform::Connection> m_con;
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        suite::registerInProcess();
        // The host program registers its components in a file of this test's own.
        qputenv("AGR_COMPONENT_REGISTRY", m_dir.filePath(QStringLiteral("components.json")).toLocal8Bit());
    }
    void cleanup() { agrtest::endFormTest(m_con); }

    void clerkWalk_data() { agrtest::addBackends(); }
    void clerkWalk();
    void departmentsApart_data() { agrtest::addBackends(); }
    void departmentsApart();
    void chainFindsQuietEdits_data() { agrtest::addBackends(); }
    void chainFindsQuietEdits();
    void concurrentWritersKeepTheChain_data() { agrtest::addBackends(); }
    void concurrentWritersKeepTheChain();
    void secretsMasked();
    void readableCredentialsRefused();
};

// The list, a new agreement, an edit with its payments, a cancellation, a fault logged: all under the
// clerk's login (on SQLite the account's own file); on PostgreSQL that login can change no structure and no
// log.
void tst_Security::clerkWalk()
{
    AGR_FETCH_URL();
    const QString db = agrtest::hostDemoDatabase(url, agrtest::DemoToday);
    if (db.isEmpty())
        return;
    const bool pg = isPostgres(db);
    m_con = open(pg ? agrtest::withLogin(db, Clerk) : db);
    if (pg)
        QCOMPARE(agr::schema::currentLogin(*m_con), Clerk);
    agrtest::setDemoContext(m_con.get(), demo::ClerkUserId);

    QList<platform::MsgBoxCall> boxes;
    platform::setMsgBoxResponder([&boxes](const platform::MsgBoxCall &call) {
        boxes << call;
        return (call.buttons & 7) == platform::vb::YesNo ? platform::vb::Yes : platform::vb::OK;
    });
    std::function<void(agr::FrmAgreementreg *)> clerk;
    platform::setModalHandler([&clerk](QWidget *window) {
        auto *form = qobject_cast<agr::FrmAgreementreg *>(window);
        QVERIFY(form);
        QVERIFY(agrtest::activate(form));
        clerk(form);
    });

    agr::FrmMaster *list = agr::frmMaster();
    QVERIFY(agrtest::activate(list));
    platform::FlexGrid *grid = list->mfgMaster;
    QCOMPARE(grid->Rows() - 1, demo::AgreementCount);
    QVERIFY(list->cmdnew->isEnabled());

    clerk = [](agr::FrmAgreementreg *form) {
        QTest::keyClicks(form->cbotype, QStringLiteral("Lease"));
        QTest::mouseClick(form->optShop, Qt::LeftButton);
        form->cboapplicable->setFocus();
        QTest::keyClick(form->cboapplicable, Qt::Key_Down);
        QCOMPARE(form->txtapplicable->text(), "Market Road Shop");
        QTest::mouseClick(form->cmdOK, Qt::LeftButton);
    };
    QTest::mouseClick(list->cmdnew, Qt::LeftButton);
    QCOMPARE(boxes.size(), 0);
    QCOMPARE(grid->Rows() - 1, demo::AgreementCount + 1);
    QCOMPARE(grid->TextMatrix(grid->Rows() - 1, col(ListCol::Number)), "AG/13");

    int paid = 0;
    for (int row = 1; row < grid->Rows(); ++row)
        if (grid->TextMatrix(row, col(ListCol::AgreementId)).toInt() == demo::PaidAgreementId)
            paid = row;
    QVERIFY(paid > 0);
    grid->setRow(paid);
    clerk = [](agr::FrmAgreementreg *form) {
        QCOMPARE(form->lvwPayment->topLevelItemCount(), 2);
        form->txtdesc->setText(QStringLiteral("Changed by the clerk"));
        QTest::mouseClick(form->cmdOK, Qt::LeftButton);
    };
    QTest::mouseClick(list->CmdEdit, Qt::LeftButton);
    QCOMPARE(boxes.size(), 0);
    QCOMPARE(agrtest::scalar(*m_con, QStringLiteral("select agragreementdesc from agreementregister where "
                                                    "agrDepartmentid=1 and agragreementid=1"))
                 .toString(),
             "Changed by the clerk");

    grid->setRow(paid);
    QTest::mouseClick(list->CmdDelete, Qt::LeftButton);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(agrtest::countRows(*m_con, QStringLiteral("agreementregister"),
                                QStringLiteral("agrDepartmentid=1 and agragreementid=1 and agrcancelled=1")),
             1);

    suite::FaultService faults;
    faults.setAdocon(m_con.get());
    QString form = QStringLiteral("FrmMaster"), user = QStringLiteral("clerk"),
            procedure = QStringLiteral("walk"), source = QStringLiteral("test"),
            description = QStringLiteral("a fault"), mode = QStringLiteral("E");
    qint32 number = 5;
    QVERIFY(faults.ErrorTrack(form, user, procedure, number, source, description, mode, true));

    suite::AuditService audit;
    const agr::ChainCheck check = audit.VerifyChain(m_con.get());
    QCOMPARE(check.rows, 3); // new, edit, cancel
    QCOMPARE(check.brokenLogId, 0);
    if (!pg)
        return;

    // Nothing beyond a clerk's work, even typed by hand.
    const QStringList refused = {
        QStringLiteral("drop table agreementregister"),
        QStringLiteral("delete from aActivityLog"),
        QStringLiteral("update aActivityLog set AgreementNo='AG/0'"),
        QStringLiteral("update aFaultLog set ErrorDescription='nothing'"),
        QStringLiteral("delete from aFaultLog"),
        QStringLiteral("delete from agreementregister"),
        QStringLiteral("update aUserRights set FunctionRights='ADMIN'"),
        QStringLiteral("insert into aLoginDepartments (LoginName, DepartmentID) values ('agr_clerk', 2)"),
        QStringLiteral("create table agrt_mine (a integer)"),
        QStringLiteral("alter table agreementregister add agrmine integer"),
        QStringLiteral("truncate AgreementDetails"),
    };
    for (const QString &statement : refused)
        QVERIFY2(agrtest::errorOf([&] { m_con->Execute(statement); }) != 0, qPrintable(statement));
    QCOMPARE(agrtest::countRows(*m_con, QStringLiteral("aActivityLog")), 3);
    QCOMPARE(agrtest::countRows(*m_con, QStringLiteral("aFaultLog")), 1);
}

// Department 2 does not exist for the clerk of department 1: not in the header, not in a detail table, not
// for writing; the scanned copies stay readable by agreement id alone.
void tst_Security::departmentsApart()
{
    AGR_FETCH_URL();
    if (!isPostgres(url))
        QSKIP("row-level security is PostgreSQL's; on SQLite the host admits only the login's departments");
    const QString db = agrtest::hostDemoDatabase(url, agrtest::DemoToday);
    if (db.isEmpty())
        return;
    auto owner = open(db);
    owner->Execute(
        QStringLiteral("insert into AgreementScanCopyDetails (agsCompanyID, agsAgreementID, "
                       "agsDepartmentID, agsDetailID, agsAgreementName) values (1, 2, 2, 1, 'scan')"));
    struct Bound
    {
        QString table, agreement, department, detail;
    };
    const QList<Bound> tables = {
        {"agreementregister", "agragreementid", "agrDepartmentid", QString()},
        {"AgreementDetails", "agdAgreementid", "agdDepartmentid", "agdDetailid"},
        {"AgreementSignedDetails", "agsagreementid", "agsDepartmentid", "agsDetailid"},
        {"AgreementWitnessDetails", "agwAgreementid", "agwDepartmentid", "agwDetailid"},
        {"AgreementFinancialDetails", "agfAgreementid", "agfDepartmentid", "agffinanceDetailid"},
        {"AgreementContents", "agcAgreementid", "agcDepartmentid", "agcDetailid"},
    };
    // Every department-bound table holds rows of both departments.
    for (const Bound &t : tables) {
        if (!t.detail.isEmpty())
            owner->Execute(QStringLiteral("insert into %1 (%2, %3, %4) values (2, 2, 9)")
                               .arg(t.table, t.agreement, t.department, t.detail));
        QVERIFY(agrtest::countRows(*owner, t.table, t.department + QStringLiteral("=2")) > 0);
        QVERIFY(agrtest::countRows(*owner, t.table, t.department + QStringLiteral("=1")) > 0);
    }

    auto clerk = open(agrtest::withLogin(db, Clerk));
    for (const Bound &t : tables) {
        QCOMPARE(agrtest::countRows(*clerk, t.table, t.department + QStringLiteral("<>1")), 0);
        QCOMPARE(agrtest::countRows(*clerk, t.table),
                 agrtest::countRows(*owner, t.table, t.department + QStringLiteral("=1")));
    }
    QCOMPARE(agrtest::countRows(*clerk, QStringLiteral("agreementregister")), demo::AgreementCount);

    // Writing into department 2, or moving a row there, is refused; changing its rows changes nothing.
    QVERIFY(agrtest::errorOf([&] {
                clerk->Execute(
                    QStringLiteral("insert into agreementregister (agragreementid, agrDepartmentid, "
                                   "agragreementNo) values (50, 2, 'AG/50')"));
            }) != 0);
    QVERIFY(agrtest::errorOf([&] {
                clerk->Execute(QStringLiteral("update agreementregister set agrDepartmentid=2 where "
                                              "agragreementid=3"));
            }) != 0);
    QCOMPARE(
        clerk->Execute(QStringLiteral("update agreementregister set agrcancelled=1 where agrDepartmentid=2"))
            .RecordsAffected(),
        0);
    QCOMPARE(clerk->Execute(QStringLiteral("delete from AgreementDetails where agdDepartmentid=2"))
                 .RecordsAffected(),
             0);
    QCOMPARE(agrtest::countRows(*owner, QStringLiteral("agreementregister"),
                                QStringLiteral("agrDepartmentid=2 and agrcancelled=1")),
             0);
    QVERIFY(agrtest::countRows(*owner, QStringLiteral("AgreementDetails"),
                               QStringLiteral("agdDepartmentid=2")) > 0);

    QCOMPARE(agrtest::countRows(*clerk, QStringLiteral("AgreementScanCopyDetails"),
                                QStringLiteral("agsAgreementID=2")),
             1);
    // The clerk reads only its own mapping.
    QCOMPARE(agrtest::countRows(*clerk, QStringLiteral("aLoginUsers")), 1);
    QCOMPARE(agrtest::countRows(*clerk, QStringLiteral("aLoginDepartments")), 1);
    QCOMPARE(agr::schema::departmentsOfLogin(*clerk, Clerk), QList<int>{demo::DepartmentId});
}

// A changed value, a removed row and a row rewritten with a matching hash are each found at the row where
// the chain breaks; the host's audit verify names it in one line.
void tst_Security::chainFindsQuietEdits()
{
    AGR_FETCH_URL();
    m_con = agrtest::openFresh(url, true, true);
    if (!m_con)
        return;
    suite::AuditService audit;
    platform::Connection *con = m_con.get();
    qint32 company = demo::CompanyId, user = demo::ClerkUserId, interfaceId = demo::InterfaceId;
    qint16 department = demo::DepartmentId;
    audit.OpenObject(con, company, user, department, interfaceId, QDateTime::currentDateTime());
    QCOMPARE(audit.VerifyChain(con).rows, 0);
    for (int id = 1; id <= 5; ++id) {
        QString action = id == 3 ? QStringLiteral("D") : QStringLiteral("E");
        audit.SaveActivityLogInfo(id == 4 ? QVariant(QStringLiteral("not a number")) : QVariant(double(id)),
                                  QStringLiteral("AG/%1").arg(id), true, action);
    }
    agr::ChainCheck whole = audit.VerifyChain(con);
    QCOMPARE(whole.rows, 5);
    QCOMPARE(whole.brokenLogId, 0);
    QCOMPARE(whole.headHash.size(), 64);

    const QString third = QString::number(logId(*con, 3));
    con->Execute(QStringLiteral("update aActivityLog set AgreementNo='AG/30' where LogID=") + third);
    agr::ChainCheck edited = audit.VerifyChain(con);
    QCOMPARE(edited.brokenLogId, logId(*con, 3));
    QVERIFY(edited.reason.contains(QLatin1String("content")));
    const QString dbUrl = con->url();
    QString err;
    QCOMPARE(runHost({QStringLiteral("audit"), QStringLiteral("verify"), QStringLiteral("--database"), dbUrl},
                     &err),
             1);
    QCOMPARE(err.trimmed().count(QLatin1Char('\n')), 0);
    QVERIFY2(err.contains(QStringLiteral("row LogID ") + third + QLatin1Char(':')), qPrintable(err));

    // The same edit with the row's hash made to match: the next row no longer follows it.
    platform::Recordset row =
        con->Execute(QStringLiteral("select PrevHash from aActivityLog where LogID=") + third);
    const QString prev = row.Fields(0).text();
    platform::Recordset content = con->Execute(
        QStringLiteral(
            "select CompanyID, DepartmentID, UserID, InterfaceID, AgreementID, AgreementNo, ActionCode, "
            "FormName, ActionDateTime from aActivityLog where LogID=") +
        third);
    QVariantList values;
    for (int i = 0; i < content.fieldCount(); ++i)
        values << (content.Fields(i).isNull() ? QVariant() : content.Fields(i).Value());
    // The hash is plain SHA-256 of the documented form: recomputing it is what an intruder would do.
    platform::Command forge(*con);
    forge.setCommandText(QStringLiteral("update aActivityLog set RowHash=? where LogID=") + third);
    forge.ParametersRefresh();
    forge.Execute({suite::chain::rowHash(values, prev)});
    agr::ChainCheck forged = audit.VerifyChain(con);
    QCOMPARE(forged.brokenLogId, logId(*con, 4));
    QVERIFY(forged.reason.contains(QLatin1String("does not follow row ") + third));

    con->Execute(QStringLiteral("delete from aActivityLog where LogID >= ") + third);
    QCOMPARE(audit.VerifyChain(con).brokenLogId, 0);
    QString action = QStringLiteral("N");
    audit.SaveActivityLogInfo(6.0, QStringLiteral("AG/6"), true, action);
    con->Execute(QStringLiteral("delete from aActivityLog where LogID=") + QString::number(logId(*con, 2)));
    agr::ChainCheck removed = audit.VerifyChain(con);
    QCOMPARE(removed.brokenLogId, logId(*con, 2));
    QVERIFY(removed.reason.contains(QLatin1String("removed")));
}

// Writers on connections of their own, half of them inside a transaction that has already written (as the
// save does), append at the same time; every row is there and the chain is whole.
void tst_Security::concurrentWritersKeepTheChain()
{
    AGR_FETCH_URL();
    m_con = agrtest::openFresh(url, true, true);
    if (!m_con)
        return;
    const QString db = m_con->url();
    constexpr int Writers = 4;
    constexpr int Rows = 15;
    std::atomic<int> failures{0};
    QStringList why;
    QMutex whyLock;
    std::vector<std::thread> writers;
    for (int w = 0; w < Writers; ++w) {
        writers.emplace_back([&, w] {
            platform::Connection con;
            platform::Trap(
                [&] {
                    con.Open(db);
                    suite::AuditService audit;
                    platform::Connection *pointer = &con;
                    qint32 company = demo::CompanyId, user = w + 1, interfaceId = demo::InterfaceId;
                    qint16 department = demo::DepartmentId;
                    audit.OpenObject(pointer, company, user, department, interfaceId,
                                     QDateTime::currentDateTime());
                    for (int i = 0; i < Rows; ++i) {
                        QString action = QStringLiteral("E");
                        const bool inSave = w % 2 == 1;
                        if (inSave) {
                            con.BeginTrans();
                            con.Execute(
                                QStringLiteral("update agreementregister set alertremarks='w%1' where "
                                               "agrDepartmentid=1 and agragreementid=%2")
                                    .arg(w)
                                    .arg(i % 12 + 1));
                        }
                        audit.SaveActivityLogInfo(double(i), QStringLiteral("W%1/%2").arg(w).arg(i), true,
                                                  action);
                        if (inSave)
                            con.CommitTrans();
                    }
                },
                [&](const platform::RuntimeError &e) {
                    ++failures;
                    const QMutexLocker locked(&whyLock);
                    why << e.description();
                });
        });
    }
    for (std::thread &writer : writers)
        writer.join();
    QVERIFY2(failures == 0, qPrintable(why.join(QLatin1Char('\n'))));
    suite::AuditService audit;
    const agr::ChainCheck check = audit.VerifyChain(m_con.get());
    QCOMPARE(check.rows, Writers * Rows);
    QCOMPARE(check.brokenLogId, 0);
}

void tst_Security::secretsMasked()
{
    const QList<std::pair<QString, QString>> cases = {
        {"cannot open postgresql://ann:s3cret@db.example/agr: refused",
         "cannot open postgresql://ann:***@db.example/agr: refused"},
        {"odbc://ann:p%40ss@admindsnv2", "odbc://ann:***@admindsnv2"},
        {"DSN=x;UID=ann;PWD=s3cret;Server=y", "DSN=x;UID=ann;PWD=***;Server=y"},
        {"host=/run/pg password='two words' dbname=agr", "host=/run/pg password=*** dbname=agr"},
        {"alter role ann password 'it''s'", "alter role ann password '***'"},
        {"Password = hunter2", "Password = ***"},
        // Nothing that only looks alike.
        {"password authentication failed for user \"ann\"",
         "password authentication failed for user \"ann\""},
        {"postgresql://ann@%2Frun%2Fpg:5432/agr", "postgresql://ann@%2Frun%2Fpg:5432/agr"},
    };
    for (const auto &[text, masked] : cases)
        QCOMPARE(platform::maskSecrets(text), masked);

    platform::RuntimeError raised(0, QString(), QString());
    QVERIFY(agrtest::errorOf(
                [] {
                    platform::Connection con;
                    con.Open(QStringLiteral("postgresql://ann:s3cret@127.0.0.1:1/none"));
                },
                &raised) != 0);
    QVERIFY(!raised.description().contains(QLatin1String("s3cret")));
    QVERIFY(raised.description().contains(QLatin1String("ann:***@")));
    QVERIFY(!QString::fromUtf8(raised.what()).contains(QLatin1String("s3cret")));

    // The fault log keeps the masked text.
    auto con = agrtest::openFresh(QStringLiteral("sqlite:"));
    QVERIFY(con);
    suite::FaultService faults;
    faults.setAdocon(con.get());
    QString form = QStringLiteral("f"), user = QStringLiteral("u"), procedure = QStringLiteral("p"),
            source = QStringLiteral("s"), description = QStringLiteral("failed on odbc://ann:s3cret@dsn"),
            mode = QStringLiteral("N");
    qint32 number = 1;
    QVERIFY(faults.ErrorTrack(form, user, procedure, number, source, description, mode, true));
    QCOMPARE(agrtest::scalar(*con, QStringLiteral("select ErrorDescription from aFaultLog")).toString(),
             "failed on odbc://ann:***@dsn");
}

// A data source file with a password in it is refused while others may read it, and used once it is the
// owner's alone; one without a password may stay readable.
void tst_Security::readableCredentialsRefused()
{
    QTemporaryDir folder;
    const QString ini = folder.filePath(QStringLiteral("odbc.ini"));
    const QString database = folder.filePath(QStringLiteral("report.db"));
    const auto write = [&](const QByteArray &extra) {
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[admindsnv2]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\nDatabase=" +
                   database.toUtf8() + "\n" + extra);
    };
    qputenv("ODBCINI", ini.toLocal8Bit());
    const auto logOn = [] {
        suite::ReportEngine engine;
        engine.LogOnServer(QStringLiteral("pdsodbc.dll"), QStringLiteral("admindsnv2"),
                           QStringLiteral("adminv2"), QStringLiteral("admin"), QStringLiteral("secret"));
    };
    write("Password=hunter2\n");
    QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    platform::RuntimeError raised(0, QString(), QString());
    QCOMPARE(agrtest::errorOf(logOn, &raised), 20599);
    QVERIFY(raised.description().contains(QLatin1String("chmod 600")));
    QVERIFY(!raised.description().contains(QLatin1String("hunter2")));

    QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(agrtest::errorOf(logOn), 0);

    write("");
    QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QCOMPARE(agrtest::errorOf(logOn), 0);
    qunsetenv("ODBCINI");
}

QTEST_MAIN(tst_Security)
#include "tst_security.moc"
