// A questionnaire session cut short at every instant it writes a record
// file, and one that runs into the file-size limit. Each session runs in a
// child: this executable again, started with sessionArgument, which opens the
// questionnaire on its own (no main window), enters "p07", types an answer on
// every page and presses next through to "Fertig!", saying on standard output
// before and after each press. The crashes come from tests/crashpoint.c,
// preloaded into the child: SIGKILL right before its Nth write, sync or
// rename of the participant's files. What the child leaves is then checked,
// and a new start in this process must take the participant up from there.
#include "study/questiondialog.h"
#include "tests/studyfixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <sys/resource.h>

using namespace study;

namespace {

const char* const sessionArgument = "--questionnaire-session";
constexpr int WaitMs = 120000;

const QString user = QStringLiteral("p07");
// Four question pages, each with an answer field; the stack holds the
// account page before them.
const QByteArray questions("Eins|1;Zwei|1;Drei|1;Vier|1;");
constexpr int questionPages = 4;
const QList<QByteArray> typedAnswers { "eins", "zwei", "drei", "vier" };

// A researcher's files beside the participant's: copies of the answers and
// the log, and names that carry the save's marker without its exact tail.
const QStringList researcherFiles { "p07_LAB3_answers.txt.backup", "p07_LAB3_answers.txt.orig01",
    "p07_LAB3_answers.txt.old123", "p07_LAB3_log.txt.backup",
    "p07_LAB3_answers.txt.orvanta-save-abc12", "p07_LAB3_answers.txt.orvanta-save-abc1234",
    "p07_LAB3_answers.txt.orvanta-save-ab.c12", "p07_LAB3_answers.txt.orvanta-save-abc12~" };

const QRegularExpression temporaryName(
    QStringLiteral("^p07_LAB3_answers\\.txt\\.orvanta-save-[A-Za-z0-9]{6}$"));

QByteArray researcherText(const QString& name)
{
    return "kept by the researcher: " + name.toUtf8() + '\n';
}

// A press is numbered by the page it is made on, 0 being the account page.
// The record it adds to the log, the clock standing still; the press on
// page 1 adds none.
QByteArray recordOf(int press)
{
    if (press == 0)
        return "code$$code$($)$1700000000$1700000000$0\r\n\n";
    if (press == 1)
        return {};
    return "task" + QByteArray::number(press - 1)
        + "$$taskCompleted$($)$1700000000$1700000000$0\r\n\n";
}

QByteArray logBefore(int press)
{
    QByteArray log;
    for (int earlier = 0; earlier < press; ++earlier)
        log += recordOf(earlier);
    return log;
}

// The answers text press `press` saves: what was typed up to its page.
QByteArray answersOf(int press)
{
    QByteArray text;
    for (int page = 1; page <= questionPages; ++page)
        text += (page <= press ? typedAnswers.at(page - 1) : QByteArray()) + '$';
    return text + '\n';
}

// The fields an answers file fills.
QStringList fieldsOf(const QByteArray& answers)
{
    const QList<QByteArray> pieces = answers.split('$');
    QStringList fields;
    for (int i = 0; i < questionPages; ++i)
        fields << QString::fromUtf8(i < pieces.size() - 1 ? pieces.at(i) : QByteArray());
    return fields;
}

// Where a new start takes the participant after `press` was cut: to the
// press's page, or to the next once its record is in the log. The first two
// pages and a finished questionnaire start again on page 1.
int resumedPage(int press, bool recordIn)
{
    const int page = press + (recordIn ? 1 : 0);
    return page <= 2 || page > questionPages ? 1 : page;
}

[[nodiscard]] bool prepareProject(const QString& folder)
{
    if (!writeFile(folder + QStringLiteral("/questions.txt"), questions))
        return false;
    for (const QString& name : researcherFiles) {
        if (!writeFile(folder + QLatin1Char('/') + name, researcherText(name)))
            return false;
    }
    return true;
}

// The researcher file that is no longer as it was; empty if none.
QString changedResearcherFile(const QString& folder)
{
    for (const QString& name : researcherFiles) {
        if (readFile(folder + QLatin1Char('/') + name) != researcherText(name))
            return name;
    }
    return QString();
}

QStringList temporaryFiles(const QString& folder)
{
    QStringList found;
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : entries) {
        if (temporaryName.match(name).hasMatch())
            found << name;
    }
    return found;
}

// The sanitizer runtime this process runs with, if any: preloaded, it must
// come before every other library.
QByteArray sanitizerRuntime()
{
    const QList<QByteArray> lines = readFile(QStringLiteral("/proc/self/maps")).split('\n');
    for (const QByteArray& line : lines) {
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0
            && QFileInfo(QString::fromLocal8Bit(line.mid(slash)))
                   .fileName()
                   .startsWith(QLatin1String("libasan.so")))
            return line.mid(slash);
    }
    return QByteArray();
}

// A child session as seen from here.
struct Session {
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1; // the signal, for a crash
    QList<QByteArray> lines;
    QByteArray errors;

    bool endedNormally() const { return status == QProcess::NormalExit && exitCode == 0; }
    bool killed() const { return status == QProcess::CrashExit && exitCode == SIGKILL; }

    // The press that was under way when the session ended; -1 if none was.
    int interruptedPress() const
    {
        int press = -1;
        for (const QByteArray& line : lines) {
            if (line.startsWith("press "))
                press = line.mid(6).toInt();
            else if (line.startsWith("done "))
                press = -1;
        }
        return press;
    }

    QString describe() const
    {
        return QStringLiteral("exit status %1, code %2; output:\n%3\nerrors:\n%4")
            .arg(int(status))
            .arg(exitCode)
            .arg(QString::fromUtf8(lines.join('\n')), QString::fromUtf8(errors));
    }
};

Session runSession(const QStringList& arguments, const QProcessEnvironment& environment,
    const std::function<void()>& beforeStart = {})
{
    QProcess child;
    child.setProcessEnvironment(environment);
    if (beforeStart)
        child.setChildProcessModifier(beforeStart);
    child.start(QCoreApplication::applicationFilePath(),
        QStringList { QString::fromLatin1(sessionArgument) } + arguments);
    Session session;
    if (!child.waitForFinished(WaitMs)) {
        child.kill();
        child.waitForFinished();
        session.errors = "the session did not end\n";
    } else {
        session.status = child.exitStatus();
        session.exitCode = child.exitCode();
    }
    session.lines = child.readAllStandardOutput().split('\n');
    session.errors += child.readAllStandardError();
    return session;
}

QProcessEnvironment sessionEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// The session with the crash point loaded: every call it sees goes to
// `calls`, and with `crashAt` > 0 the process ends before that call.
QProcessEnvironment crashEnvironment(const QString& calls, int crashAt)
{
    QProcessEnvironment environment = sessionEnvironment();
    QByteArray preload = ORVANTA_CRASHPOINT;
    const QByteArray runtime = sanitizerRuntime();
    if (!runtime.isEmpty())
        preload = runtime + ':' + preload;
    environment.insert(QStringLiteral("LD_PRELOAD"), QString::fromLocal8Bit(preload));
    environment.insert(QStringLiteral("ORVANTA_CRASH_CALLS"), calls);
    if (crashAt > 0)
        environment.insert(QStringLiteral("ORVANTA_CRASH_AT"), QString::number(crashAt));
    else
        environment.remove(QStringLiteral("ORVANTA_CRASH_AT"));
    return environment;
}

QList<QByteArray> callsNoted(const QString& calls)
{
    QList<QByteArray> lines = readFile(calls).split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

// "rename p07_LAB3_answers.txt" from a noted call, the random part of a
// temporary name masked, so that the name is the same in every run.
QString callName(const QByteArray& noted)
{
    const QList<QByteArray> fields = noted.split(' ');
    QString name = QFileInfo(QString::fromLocal8Bit(fields.value(2))).fileName();
    if (temporaryName.match(name).hasMatch())
        name = name.left(name.size() - 6) + QStringLiteral("XXXXXX");
    return QString::fromLatin1(fields.value(1)) + QLatin1Char(' ') + name;
}

void say(const char* what, int value)
{
    std::printf("%s %d\n", what, value);
    std::fflush(stdout);
}

// The child's side: the session, on the project in `folder`. Before press
// `limitedPress` the file-size limit is set so that the log's next record
// straddles it; that press is the session's last.
int runSessionHere(const QString& folder, int limitedPress)
{
    initStudyTests();
#ifndef COLORLESS_BUILD
    QuestionDialog dialog(folder, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
#else
    QuestionDialog dialog(folder, nullptr, nullptr, nullptr, nullptr, nullptr);
#endif
    dialog.show();
    auto* stack = dialog.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    auto* next = dialog.findChild<QPushButton*>(QStringLiteral("pushButton_next"));
    QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_account")), user);

    for (int press = 0; press <= questionPages; ++press) {
        for (QTextEdit* field : std::as_const(dialog.answerEdits)) {
            if (press > 0 && field->parentWidget() == stack->currentWidget())
                QTest::keyClicks(field, QString::fromLatin1(typedAnswers.at(press - 1)));
        }
        if (press == limitedPress) {
            // The first bytes of the press's log record fit, the rest do not.
            constexpr qint64 fittingBytes = 10;
            rlimit limit {};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = rlim_t(
                QFileInfo(folder + QStringLiteral("/p07_LAB3_log.txt")).size() + fittingBytes);
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        say("press", press);
        QTest::mouseClick(next, Qt::LeftButton);
        say("done", press);
        if (press == limitedPress) {
            say("page", stack->currentIndex());
            for (const QString& box : acknowledgeBoxes())
                std::printf("box %s\n", qPrintable(box.section(QLatin1Char('\n'), 0, 0)));
            return 0;
        }
    }
    return dialog.finished ? 0 : 1;
}

} // namespace

class TestCrashes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { clockTime = 1700000000; }

    void crashAtEveryInstant_data();
    void crashAtEveryInstant();
    void recordPastTheFileSizeLimit();

private:
    // The calls the crash point sees in a whole session, "fsync p07_LAB3_log.txt" …
    QStringList instants;
};

// A whole session, counting the instants at which it can be cut.
void TestCrashes::initTestCase()
{
    initStudyTests();
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/project");
    const QString calls = dir.path() + QStringLiteral("/calls.txt");
    QVERIFY(prepareProject(folder));

    const Session session = runSession({ folder }, crashEnvironment(calls, 0));
    QVERIFY2(session.endedNormally(), qPrintable(session.describe()));
    for (const QByteArray& noted : callsNoted(calls))
        instants << callName(noted);
    QVERIFY2(instants.size() >= 2 * questionPages, qPrintable(instants.join(QLatin1Char('\n'))));
}

void TestCrashes::crashAtEveryInstant_data()
{
    QTest::addColumn<int>("crashAt");
    QTest::newRow("no crash") << 0;
    for (int n = 1; n <= instants.size(); ++n)
        QTest::addRow("%d, %s", n, qPrintable(instants.at(n - 1))) << n;
}

void TestCrashes::crashAtEveryInstant()
{
    QFETCH(int, crashAt);
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/project");
    const QString calls = dir.path() + QStringLiteral("/calls.txt");
    QVERIFY(prepareProject(folder));

    const Session session = runSession({ folder }, crashEnvironment(calls, crashAt));
    const QList<QByteArray> noted = callsNoted(calls);
    const int press = crashAt > 0 ? session.interruptedPress() : questionPages;
    if (crashAt > 0) {
        QVERIFY2(session.killed() && noted.size() == crashAt && press >= 0,
            qPrintable(session.describe()));
    } else {
        QVERIFY2(session.endedNormally() && noted.size() == instants.size(),
            qPrintable(session.describe()));
    }

    // Whole records only, and every finished press's record kept.
    const QByteArray log = readFile(folder + QStringLiteral("/p07_LAB3_log.txt"));
    const bool recordIn = !recordOf(press).isEmpty() && log == logBefore(press) + recordOf(press);
    QVERIFY2(log == logBefore(press) || recordIn, log.constData());
    QVERIFY(crashAt > 0 || recordIn);

    // Never cut: absent until the first save, and then the text the
    // interrupted press saves or the one saved before it.
    const QString answersPath = folder + QStringLiteral("/p07_LAB3_answers.txt");
    const QByteArray answers = readFile(answersPath);
    QList<QByteArray> possible { answersOf(press) };
    if (crashAt > 0 && press > 0)
        possible << answersOf(press - 1);
    QVERIFY2(QFile::exists(answersPath) ? possible.contains(answers) : crashAt > 0 && press == 0,
        answers.constData());

    // A completed task's answer is on disk before the log says so.
    const QList<QByteArray> records = log.split('\n');
    const QStringList saved = fieldsOf(answers);
    for (const QByteArray& record : records) {
        const QList<QByteArray> fields = record.split('$');
        if (fields.value(2) != "taskCompleted")
            continue;
        const int task = fields.first().mid(4).toInt();
        QVERIFY2(saved.value(task) == QString::fromLatin1(typedAnswers.value(task)),
            qPrintable(QStringLiteral("the log has task %1 completed, the answers file is \"%2\"")
                           .arg(task)
                           .arg(QString::fromUtf8(answers))));
    }
    QCOMPARE(changedResearcherFile(folder), QString());

    // A new start takes the participant up where the session was cut.
    Study study;
    study.projectFolder = folder;
    QuestionDialog* dialog = study.open();
    study.enterName(user);
    QCOMPARE(acknowledgeBoxes(), QStringList());
    QCOMPARE(fieldTexts(dialog), fieldsOf(answers));
    QCOMPARE(study.page(), resumedPage(press, recordIn));
    QVERIFY(readFile(folder + QStringLiteral("/p07_LAB3_log.txt")).startsWith(log));
    QCOMPARE(temporaryFiles(folder), QStringList());
    QCOMPARE(changedResearcherFile(folder), QString());
}

// With the signal at its default, as a shell's ulimit -f leaves it, a record
// that does not fit fails as on a full disk: the program goes on.
void TestCrashes::recordPastTheFileSizeLimit()
{
    constexpr int limitedPress = 3;
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/project");
    QVERIFY(prepareProject(folder));

    const Session session = runSession({ folder, QString::number(limitedPress) },
        sessionEnvironment(), [] { std::signal(SIGXFSZ, SIG_DFL); });

    QVERIFY2(session.endedNormally(), qPrintable(session.describe()));
    QCOMPARE(readFile(folder + QStringLiteral("/p07_LAB3_log.txt")), logBefore(limitedPress));
    QVERIFY2(session.lines.contains("done " + QByteArray::number(limitedPress))
            && session.lines.contains("page " + QByteArray::number(limitedPress)),
        qPrintable(session.describe()));
    QList<QByteArray> boxes;
    for (const QByteArray& line : session.lines) {
        if (line.startsWith("box "))
            boxes << line;
    }
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(
        boxes.first().startsWith("box Fragebogen|Das Protokoll konnte nicht gespeichert werden."),
        boxes.first().constData());
    QVERIFY(session.errors.contains("Error: Cannot write file : File too large\n"));
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    if (argc >= 3 && qstrcmp(argv[1], sessionArgument) == 0)
        return runSessionHere(QString::fromLocal8Bit(argv[2]), argc > 3 ? std::atoi(argv[3]) : -1);
    TestCrashes test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crashes.moc"
