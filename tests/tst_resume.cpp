#include "study/questiondialog.h"
#include "tests/studyfixture.h"

#include <QTest>
#include <QTextEdit>

using namespace study;

namespace {

constexpr qint64 P = 1700000000;
const QString user = QStringLiteral("p07");
const QByteArray codeRecord("code$$code$($)$1700000000$1700000000$0\r\n\n");

QByteArray record(const QByteArray& task, const QByteArray& action)
{
    return task + "$/src/A.java$" + action + "$(1$40)$1699999000$1699999010$10\r\n\n";
}

} // namespace

class TestResume : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initStudyTests(); }
    void init() { now = P; }

    void resumeTarget_data();
    void resumeTarget();
    void newParticipant();
    void answersReadBack_data();
    void answersReadBack();
    void nextRecordAfterJump();
    void colourFlagsSurviveJump();
};

void TestResume::resumeTarget_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("jumped");

    const QByteArray earlier = codeRecord + record("task0", "fileOpened");
    QTest::newRow("page 4, not completed") << earlier + record("task3", "fileOpened") << 4 << true;
    QTest::newRow("page 4 completed") << earlier + record("task3", "taskCompleted") << 5 << true;
    QTest::newRow("page 2 completed") << earlier + record("task1", "taskCompleted") << 3 << true;
    QTest::newRow("page 3, not completed")
        << earlier + record("task2", "search<current>(x)") << 3 << true;
    QTest::newRow("last page, not completed")
        << earlier + record("task4", "fileClosed") << 5 << true;
    QTest::newRow("finished questionnaire")
        << earlier + record("task4", "taskCompleted") << 1 << false;
    QTest::newRow("page 2, not completed") << earlier + record("task1", "fileOpened") << 1 << false;
    QTest::newRow("page 1") << earlier + record("task0", "fileOpened") << 1 << false;
    QTest::newRow("account page") << earlier + record("code", "code") << 1 << false;
    QTest::newRow("only the account-page record") << codeRecord << 1 << false;
    QTest::newRow("empty log") << QByteArray() << 1 << false;
    QTest::newRow("no CR LF") << QByteArray("task3$/src/A.java$fileOpened$(1$40)$1$2$1\n\n") << 1
                              << false;
    QTest::newRow("binary") << bytes("\xff\xfe\x01\r\x80\n\x9f$$$") << 1 << false;
    QTest::newRow("fewer than three fields") << earlier + "task3$x\r\n\n" << 4 << true;
    QTest::newRow("task not a number") << earlier + record("taskX", "taskCompleted") << 1 << false;
    QTest::newRow("negative task") << earlier + record("task-3", "fileOpened") << 1 << false;
    QTest::newRow("task beyond the pages") << earlier + record("task9", "fileOpened") << 1 << false;
    QTest::newRow("task too large")
        << earlier + record("task99999999999", "taskCompleted") << 1 << false;
    QTest::newRow("records after a zero byte")
        << earlier + record("task3", "fileOpened") + '\0' + record("task0", "x") << 4 << true;
}

void TestResume::resumeTarget()
{
    QFETCH(QByteArray, log);
    QFETCH(int, page);
    QFETCH(bool, jumped);

    Study study;
    study.setQuestions(fixture(QStringLiteral("five_pages.txt")));
    writeBytes(study.logPath(user), log);
    QuestionDialog* dialog = study.open();
    QCOMPARE(study.pageCount(), 6);

    study.enterName(user);

    QCOMPARE(study.page(), page);
    QCOMPARE(study.log(user), jumped ? log : log + codeRecord);
    QVERIFY(dialog->resumed);
    QVERIFY(dialog->isVisible());
    const Qt::WindowFlags flags = dialog->windowFlags();
    QVERIFY(!flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
}

void TestResume::newParticipant()
{
    Study study;
    study.setQuestions(fixture(QStringLiteral("five_pages.txt")));
    writeBytes(study.logPath(QStringLiteral("someone")), record("task3", "fileOpened"));
    QuestionDialog* dialog = study.open();

    study.enterName(user);

    QCOMPARE(study.page(), 1);
    QVERIFY(!dialog->resumed);
    QVERIFY(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(study.log(user), codeRecord);
    QCOMPARE(study.answers(user), QByteArray("$$$$$$\n"));
}

void TestResume::answersReadBack_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<bool>("answersExist");
    QTest::addColumn<QByteArray>("answers");
    QTest::addColumn<QStringList>("fields");

    QTest::newRow("more pieces than fields")
        << codeRecord << true << QByteArray("one$two$three$four$\n")
        << QStringList { "one", "two", "three" };
    QTest::newRow("fewer pieces than fields")
        << codeRecord << true << QByteArray("one$\n") << QStringList { "one", "", "" };
    QTest::newRow("last piece never used")
        << codeRecord << true << QByteArray("one$two") << QStringList { "one", "", "" };
    QTest::newRow("text that looks like markup")
        << codeRecord << true
        << QByteArray("Gr\xc3\xbc\xc3\x9f"
                      "e <b>fett</b>$zwei\nZeilen$&amp;$\n")
        << QStringList { QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                           "e <b>fett</b>"),
               "zwei\nZeilen", "&amp;" };
    QTest::newRow("no answers file")
        << codeRecord << false << QByteArray() << QStringList { "", "", "" };
    QTest::newRow("empty log") << QByteArray() << true << QByteArray("one$two$three$\n")
                               << QStringList { "", "", "" };
    QTest::newRow("binary answers") << codeRecord << true << bytes("\xff$\x80\x01$x\0y$\n")
                                    << QStringList { QString(QChar::ReplacementCharacter),
                                           QString(QChar::ReplacementCharacter) + QChar(1), "" };
}

void TestResume::answersReadBack()
{
    QFETCH(QByteArray, log);
    QFETCH(bool, answersExist);
    QFETCH(QByteArray, answers);
    QFETCH(QStringList, fields);

    Study study;
    study.setQuestions("Eins|1$Zwei|1;Drei|1;");
    writeBytes(study.logPath(user), log);
    if (answersExist)
        writeBytes(study.answersPath(user), answers);
    QuestionDialog* dialog = study.open();

    study.enterName(user);

    QCOMPARE(study.page(), 1);
    QStringList actual;
    for (QTextEdit* edit : std::as_const(dialog->answerEdits))
        actual << edit->toPlainText();
    QCOMPARE(actual, fields);
    // The press rewrites the file from the restored fields.
    QCOMPARE(study.answers(user), fields.join(QLatin1Char('$')).toUtf8() + "$\n");
}

void TestResume::nextRecordAfterJump()
{
    Study study;
    study.setQuestions(fixture(QStringLiteral("five_pages.txt")));
    const QByteArray log = codeRecord + record("task3", "fileOpened");
    writeBytes(study.logPath(user), log);
    study.open();

    study.enterName(user);
    QCOMPARE(study.page(), 4);
    QCOMPARE(study.log(user), log);

    now = P + 9;
    study.dialog->writeToLog(QStringLiteral("search<project>(x)"));
    QCOMPARE(study.log(user), log + "task3$$search<project>(x)$($)$1700000009$1700000009$0\r\n\n");

    now = P + 15;
    study.pressNext();
    QCOMPARE(study.page(), 5);
    QCOMPARE(study.log(user),
        log
            + "task3$$search<project>(x)$($)$1700000009$1700000009$0\r\n\n"
              "task3$$taskCompleted$($)$1700000009$1700000015$6\r\n\n");
}

void TestResume::colourFlagsSurviveJump()
{
    Study study;
    study.setQuestions(fixture(QStringLiteral("five_pages.txt")));
    writeBytes(study.logPath(user), record("task3", "fileOpened"));
    QuestionDialog* dialog = study.open();
    const QList<bool> all { true, false, true, false, true };
    QCOMPARE(flagsOf(dialog), all);

    study.enterName(user);
    QCOMPARE(study.page(), 4);
    QCOMPARE(flagsOf(dialog), all);

    study.pressNext();
#ifndef COLORLESS_BUILD
    QCOMPARE(flagsOf(dialog), all.mid(1));
#else
    QCOMPARE(flagsOf(dialog), all);
#endif
}

QTEST_MAIN(TestResume)
#include "tst_resume.moc"
