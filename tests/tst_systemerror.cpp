// The reasons on the "Error: …" lines are the system's English ones on a
// German machine too, and getting them leaves the process's locale alone;
// the boxes the participant reads give them in the machine's language.
#include "model/featurecolorpairlist.h"
#include "model/loadbutton.h"
#include "model/projectfile.h"
#include "model/projectloader.h"
#include "model/savecolorassignment.h"
#include "model/systemerror.h"
#include "tests/capture.h"
#include "tests/filefaults.h"
#include "tests/studyfixture.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <optional>

#include <sys/stat.h>

using namespace study;

namespace {

// Locale name that initTestCase puts in LC_ALL and that the tests compare with what setlocale
// reports afterwards, to show the process stayed German.
const QByteArray german = "de_DE.UTF-8";

// Where each kind of "Error: …" line comes from.
enum class Source {
    AnnotationsMissing,
    AssignmentMissing,
    SourceUnreadable,
    AssignmentOnFullDisk,
    RecordOnFullDisk,
    LockOnFullDisk,
    LockUnreadable,
};

// Situations in which a box tells why a file could not be written.
enum class Situation {
    LogTakenByLink,
    AnswersTakenByFolder,
    AnswersTooLargeToReadBack,
    AnswersNotReadBack,
    ComputerNameUnusable,
    SavesFolderTakenByFile,
};

// Keeps everything up to and including the first newline. For "a\nb" indexOf gives 1, so left(2)
// is "a\n". Without a newline indexOf gives -1, so left(0) returns an empty array.
QByteArray firstLine(const QByteArray& text)
{
    return text.left(text.indexOf('\n') + 1);
}

// Presses next on the account page as "p07" and returns the text of the box
// that keeps the participant there.
QString lockRefusal(Study& study)
{
    study.open();
    study.nameField()->setText(QStringLiteral("p07"));
    QString text;
    // The look ends here even where no box came.
    QObject scope;
    // A zero timer only fires once an event loop turns, so it runs inside the modal loop of the
    // box that nextStackedPage opens. Accepting that box lets nextStackedPage return. If no box
    // comes, text stays empty.
    QTimer::singleShot(0, &scope, [&text] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            box->accept();
        }
    });
    study.dialog->nextStackedPage();
    return text;
}

// Saves the colour assignment of an empty feature model into `folder`, as
// the save button does.
void saveAssignment(QString folder)
{
    // An empty feature vector is enough, because only the writing of the file and its failure are
    // under test.
    FeatureVector features;
    FeatureColorPairList store(&features, 0);
    store.generatePalette(20);
    QWidget row;
    // The layout is parented to row and is owned by it.
    new QHBoxLayout(&row);
    // The object is discarded at once, so the save happens during construction. folder is taken by
    // value because its address is handed over.
    SaveColorAssignment save(
        nullptr, nullptr, QIcon(), &row, &store.colorArray, &store.pairs, &store, &folder);
}

} // namespace

// QTest::addColumn and QFETCH need these types registered as metatypes.
Q_DECLARE_METATYPE(Source)
Q_DECLARE_METATYPE(Situation)
Q_DECLARE_METATYPE(OwnReason)

class TestSystemError : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Puts the process back into the "C" locale, so nothing that runs after the tests speaks
    // German.
    void cleanupTestCase() { std::setlocale(LC_ALL, "C"); }

    void reasonsAreEnglish_data();
    void reasonsAreEnglish();
    void errorLinesAreEnglish_data();
    void errorLinesAreEnglish();
    void ownReasonsInGerman_data();
    void ownReasonsInGerman();
    void boxesGiveReasonsInTheMachinesLanguage_data();
    void boxesGiveReasonsInTheMachinesLanguage();
    void languageOfOwnReasons_data();
    void languageOfOwnReasons();

private:
    // Holds a German locale made by localedef. It must live as long as the test object, because
    // LOCPATH points into it.
    QTemporaryDir locales;
};

// As a program started with LC_ALL=de_DE.UTF-8 does. Where the machine has
// no such locale it is made in a folder of our own, for this process only.
void TestSystemError::initTestCase()
{
    initStudyTests();
    // A set LANGUAGE can override which message catalogue glibc uses, so it is cleared to let
    // LC_ALL alone decide.
    qunsetenv("LANGUAGE");
    qputenv("LC_ALL", german);
    // An empty locale name makes setlocale read LC_ALL from the environment set just above. A null
    // result means the system has no such locale.
    if (!std::setlocale(LC_ALL, "")) {
        QVERIFY(locales.isValid());
        // The folder is named after the locale, so a later setlocale with "" finds it under
        // LOCPATH.
        const QString made = locales.filePath(QString::fromLatin1(german));
        QProcess localedef;
        localedef.start(QStringLiteral("localedef"),
            { QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                QStringLiteral("UTF-8"), made });
        // localedef exits with 1 on mere warnings; what counts is the locale it made.
        if (!localedef.waitForFinished(120000) || !QFileInfo::exists(made))
            QSKIP("no German locale here, and localedef (with the de_DE sources) cannot make one");
        // LOCPATH makes glibc look for locales in the temporary folder before its own.
        qputenv("LOCPATH", QFile::encodeName(locales.path()));
        if (!std::setlocale(LC_ALL, ""))
            QSKIP("the German locale made by localedef does not load");
    }
    // If strerror is still English after the switch, German and English reasons cannot be told
    // apart, and every comparison below would prove nothing.
    if (QByteArray(std::strerror(EACCES)) == "Permission denied")
        QSKIP("the C library has no German messages on this machine (package libc-l10n)");
}

void TestSystemError::reasonsAreEnglish_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("EACCES") << EACCES << "Permission denied";
    QTest::newRow("ENOENT") << ENOENT << "No such file or directory";
    QTest::newRow("ENOSPC") << ENOSPC << "No space left on device";
    QTest::newRow("EFBIG") << EFBIG << "File too large";
    QTest::newRow("EROFS") << EROFS << "Read-only file system";
    QTest::newRow("ENOTDIR") << ENOTDIR << "Not a directory";
    // A code with no known text shows that the English fallback keeps the number, as glibc's own
    // wording does.
    QTest::newRow("unknown") << 99999 << "Unknown error 99999";
}

void TestSystemError::reasonsAreEnglish()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    // The English text comes out while the process locale is German.
    QCOMPARE(englishErrorText(code), text);
    // The process is still German, for everything else it says.
    QCOMPARE(QByteArray(std::setlocale(LC_ALL, nullptr)), german);
    // Guards the test itself: if the German strerror matched the English text, the first
    // comparison would not show anything.
    QVERIFY(QByteArray(std::strerror(code)) != text.toUtf8());
    // A box says what strerror says.
    QCOMPARE(localErrorText(text), QString::fromLocal8Bit(std::strerror(code)));
}

void TestSystemError::errorLinesAreEnglish_data()
{
    QTest::addColumn<Source>("source");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("annotations missing")
        << Source::AnnotationsMissing
        << QByteArray("Error: Cannot read file : No such file or directory\n");
    QTest::newRow("saved assignment missing")
        << Source::AssignmentMissing
        << QByteArray("Error: Cannot read file : No such file or directory\n");
    QTest::newRow("source file not readable")
        << Source::SourceUnreadable
        << QByteArray("Error: Cannot read file : src/A.java : Permission denied\n");
    QTest::newRow("saving an assignment on a full disk")
        << Source::AssignmentOnFullDisk
        << QByteArray("Error: Cannot write file : File too large\n");
    QTest::newRow("log record on a full disk")
        << Source::RecordOnFullDisk << QByteArray("Error: Cannot write file : File too large\n");
    QTest::newRow("lock on a full disk")
        << Source::LockOnFullDisk << QByteArray("Error: Cannot lock file : File too large\n");
    // Nothing is printed; the box gives the reason.
    QTest::newRow("lock unreadable") << Source::LockUnreadable << QByteArray();
}

void TestSystemError::errorLinesAreEnglish()
{
    QFETCH(Source, source);
    QFETCH(QByteArray, line);

    Study study;
    // Makes the study folder readable and searchable by others, so the cases that drop to the user
    // nobody can reach files inside it.
    QVERIFY(setMode(study.folder(), 0755));
    QString folder = study.folder();
    QByteArray printed;
    switch (source) {
    case Source::AnnotationsMissing: {
        ProjectLoader loader(nullptr, nullptr, nullptr);
        // Captures file descriptor 2, standard error, until finish returns what was written.
        StreamCapture err(2);
        QVERIFY(!loader.loadAnnotations(study.path(QStringLiteral("annotations.xml"))));
        printed = err.finish();
        break;
    }
    case Source::AssignmentMissing: {
        FeatureVector features;
        FeatureColorPairList store(&features, 0);
        StreamCapture err(2);
        QVERIFY(!readColorAssignment(study.path(QStringLiteral("saved.txt")), &store));
        // Only the first line is compared, because more output can follow the "Error: …" line.
        printed = firstLine(err.finish());
        break;
    }
    case Source::SourceUnreadable: {
        const QString path = study.path(QStringLiteral("src/A.java"));
        QVERIFY(writeFile(path, "class A {}\n"));
        // Empty permissions leave no one but root able to open the file.
        QVERIFY(QFile::setPermissions(path, {}));
        // With the project folder set, the reported path is relative, "src/A.java", as the
        // expected line shows.
        ProjectFile::setProjectFolder(folder);
        StreamCapture err(2);
        {
            // Root ignores file modes, so the read is done as nobody. Where that cannot be bound
            // the case is skipped.
            const Unprivileged nobody;
            if (!nobody.bound())
                QSKIP("running as root without the user nobody: permissions cannot bind");
            ProjectFile::reportRefused(path, ProjectFile::read(path, 100));
        }
        printed = err.finish();
        break;
    }
    case Source::AssignmentOnFullDisk: {
        StreamCapture err(2);
        {
            // Writes past 64 bytes fail with EFBIG, which gives "File too large". The 42-byte
            // error line on standard error still fits.
            const FileSizeLimit diskFull(64);
            saveAssignment(folder);
        }
        printed = err.finish();
        // Exactly one box must tell the participant.
        QCOMPARE(acknowledgeBoxes().size(), 1);
        break;
    }
    case Source::RecordOnFullDisk: {
        QVERIFY(study.startAs(QStringLiteral("p07"), "Eins|1;Zwei|1;"));
        StreamCapture err(2);
        {
            // Room for the line on standard error, not for the next record.
            const FileSizeLimit diskFull(study.log(QStringLiteral("p07")).size() + 10);
            study.dialog->writeToLog(QStringLiteral("fileOpened"));
        }
        printed = firstLine(err.finish());
        // The participant reads the reason in the machine's language.
        const QStringList boxes = acknowledgeBoxes();
        QCOMPARE(boxes.size(), 1);
        // The box ends with the German word "Grund" and the locale's own strerror text, not the
        // English one.
        QVERIFY2(boxes.first().endsWith(
                     QStringLiteral("\n\nGrund: ") + QString::fromLocal8Bit(std::strerror(EFBIG))),
            qPrintable(boxes.first()));
        break;
    }
    case Source::LockOnFullDisk: {
        QVERIFY(study.setQuestions("Eins|1;Zwei|1;"));
        StreamCapture err(2);
        QString box;
        {
            // Room for the line on standard error, none for a lock.
            const FileSizeLimit diskFull(48);
            // The 41-byte "Cannot lock" line fits under 48, so the refusal is both printed and
            // shown.
            box = lockRefusal(study);
        }
        printed = err.finish();
        QVERIFY2(box.contains(QStringLiteral("(Grund: ")
                     + QString::fromLocal8Bit(std::strerror(EFBIG)) + QStringLiteral(").")),
            qPrintable(box));
        break;
    }
    case Source::LockUnreadable: {
        QVERIFY(study.setQuestions("Eins|1;Zwei|1;"));
        QVERIFY(writeFile(study.path(QStringLiteral("p07_LAB3.lock")), "1\n"));
        // Mode 0 makes the existing lock unreadable for nobody, which gives EACCES.
        QVERIFY(setMode(study.path(QStringLiteral("p07_LAB3.lock")), 0));
        StreamCapture err(2);
        QString box;
        {
            const Unprivileged nobody;
            if (!nobody.bound())
                QSKIP("running as root without the user nobody: permissions cannot bind");
            box = lockRefusal(study);
        }
        printed = err.finish();
        QVERIFY2(box.contains(QStringLiteral("(Grund: ")
                     + QString::fromLocal8Bit(std::strerror(EACCES)) + QStringLiteral(").")),
            qPrintable(box));
        break;
    }
    }
    // The line is English even though every box and strerror in this process are German.
    QCOMPARE(printed, line);
    // Getting the English text must not leave the process in another locale.
    QCOMPARE(QByteArray(std::setlocale(LC_ALL, nullptr)), german);
}

// The English text stays what the "Error: …" lines have always said.
void TestSystemError::ownReasonsInGerman_data()
{
    QTest::addColumn<OwnReason>("reason");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("german");
    QTest::newRow("not regular") << OwnReason::NotRegular << "Not a regular file"
                                 << "Keine regul\u00e4re Datei";
    QTest::newRow("symbolic link") << OwnReason::SymbolicLink << "Is a symbolic link"
                                   << "Ist eine symbolische Verkn\u00fcpfung";
    QTest::newRow("too large") << OwnReason::TooLarge << "File is too large"
                               << "Die Datei ist zu gro\u00df";
    QTest::newRow("not a plain name")
        << OwnReason::NotPlainName << "Not a file name in the project folder"
        << "Kein Dateiname innerhalb des Projektordners";
    QTest::newRow("computer name")
        << OwnReason::ComputerName << "The computer name cannot be part of a file name"
        << "Der Computername kann nicht Teil eines Dateinamens sein";
    QTest::newRow("not read back") << OwnReason::NotReadBack << "File was not read back"
                                   << "Die Datei wurde nicht wieder eingelesen";
    // glibc has "Unknown error " with a number, not this.
    QTest::newRow("lock not made") << OwnReason::LockNotMade << "Unknown error"
                                   << "Unbekannter Fehler";
}

void TestSystemError::ownReasonsInGerman()
{
    QFETCH(OwnReason, reason);
    QFETCH(QString, english);
    QFETCH(QString, german);
    // The program's own reasons have fixed English text. localErrorText translates them, as it
    // does system reasons.
    QCOMPARE(englishErrorText(reason), english);
    QCOMPARE(localErrorText(english), german);
}

void TestSystemError::boxesGiveReasonsInTheMachinesLanguage_data()
{
    QTest::addColumn<Situation>("situation");
    QTest::addColumn<QByteArray>("english"); // the reason that ends the "Error: …" line
    QTest::addColumn<QString>("shown"); // what the box says of it

    QTest::newRow("log taken by a link")
        << Situation::LogTakenByLink << QByteArray("Is a symbolic link")
        << "\n\nGrund: Ist eine symbolische Verkn\u00fcpfung";
    QTest::newRow("answers taken by a folder")
        << Situation::AnswersTakenByFolder << QByteArray("Not a regular file")
        << "\n\nGrund: Keine regul\u00e4re Datei";
    QTest::newRow("answers too large to read back")
        << Situation::AnswersTooLargeToReadBack << QByteArray("File is too large")
        << "Grund: Die Datei ist zu gro\u00df";
    QTest::newRow("answers not read back")
        << Situation::AnswersNotReadBack << QByteArray("File was not read back")
        << "Grund: Die Datei wurde nicht wieder eingelesen";
    QTest::newRow("computer name unusable")
        << Situation::ComputerNameUnusable
        << QByteArray("The computer name cannot be part of a file name")
        << "\n\nGrund: Der Computername kann nicht Teil eines Dateinamens sein";
    // The save box is English; only its reason is the machine's.
    QTest::newRow("saves folder taken by a file")
        << Situation::SavesFolderTakenByFile << QByteArray("Not a directory")
        << "ColorAssignment could not be saved!\n" + QString::fromLocal8Bit(std::strerror(ENOTDIR));
}

// The participant reads every reason in the machine's language, the
// program's own as the system's; the "Error: …" line keeps it English.
void TestSystemError::boxesGiveReasonsInTheMachinesLanguage()
{
    QFETCH(Situation, situation);
    QFETCH(QByteArray, english);
    QFETCH(QString, shown);

    const QString user = QStringLiteral("p07");
    const QByteArray questions = "Eins|1;Zwei|1;";
    Study study;
    // Capture is started only just before the action under test, so output from setting up the
    // study does not count.
    std::optional<StreamCapture> err;
    switch (situation) {
    case Situation::LogTakenByLink:
        QVERIFY(study.startAs(user, questions));
        // The log is swapped for a link to questions.txt, so writing it must refuse the link, not
        // follow it.
        QVERIFY(QFile::remove(study.logPath(user)));
        QVERIFY(QFile::link(study.path(QStringLiteral("questions.txt")), study.logPath(user)));
        err.emplace(2);
        study.dialog->writeToLog(QStringLiteral("fileOpened"));
        break;
    case Situation::AnswersTakenByFolder:
        QVERIFY(study.startAs(user, questions));
        QVERIFY(QFile::remove(study.answersPath(user)));
        // A folder takes the answers file's name, so a write there meets something that is not a
        // regular file.
        QVERIFY(QDir(study.folder()).mkdir(QFileInfo(study.answersPath(user)).fileName()));
        err.emplace(2);
        study.pressNext();
        break;
    case Situation::AnswersTooLargeToReadBack:
        QVERIFY(study.setQuestions(questions));
        QVERIFY(writeFile(study.answersPath(user), "alt$$\n"));
        // One byte over the limit is enough to make the read back refuse the file.
        QVERIFY(QFile::resize(study.answersPath(user), ProjectFile::maxTextFileBytes + 1));
        study.open();
        err.emplace(2);
        study.enterName(user);
        break;
    case Situation::AnswersNotReadBack:
        // Before the name is entered nothing has been read back.
        QVERIFY(study.setQuestions(questions));
        study.open();
        // writeAnswerFile runs before enterName, so this existing file was never read back.
        QVERIFY(writeFile(study.path(QLatin1Char('_') + computer + "_answers.txt"), "alt$$\n"));
        err.emplace(2);
        study.dialog->writeAnswerFile();
        break;
    case Situation::ComputerNameUnusable:
        QVERIFY(study.setQuestions(questions));
        // A slash cannot be part of a file name. The value is in force only while open reads it,
        // and the next line restores the fixture's name.
        qputenv("COMPUTERNAME", "lab/01");
        study.open();
        qputenv("COMPUTERNAME", computer.toLatin1());
        err.emplace(2);
        study.dialog->writeToLog(QStringLiteral("fileOpened"), QStringLiteral("/src/A.java"));
        break;
    case Situation::SavesFolderTakenByFile:
        // A plain file takes the name of the saves folder, so creating files under it fails with
        // ENOTDIR.
        QVERIFY(writeFile(study.path(QStringLiteral("savedColorAssignments")), ""));
        err.emplace(2);
        saveAssignment(study.folder());
        break;
    }
    const QByteArray printed = err->finish();

    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QVERIFY(box);
    // The reason may sit in either the main or the informative text, so both are searched.
    const QString text = box->text() + QLatin1Char('\n') + box->informativeText();
    QCOMPARE(acknowledgeBoxes().size(), 1);
    QVERIFY2(text.contains(shown), qPrintable(text));
    // The box must never show the English reason that goes on the "Error: …" line.
    QVERIFY2(!text.contains(QString::fromLatin1(english)), qPrintable(text));
    // Whatever the line says was not done, it ends with the English reason.
    QList<QByteArray> errorLines;
    for (const QByteArray& line : printed.split('\n')) {
        if (line.startsWith("Error: "))
            errorLines << line;
    }
    QCOMPARE(errorLines.size(), 1);
    // Whatever the line first says failed, it ends with " : " and the English reason.
    QVERIFY2(errorLines.first().endsWith(" : " + english), errorLines.first().constData());
}

void TestSystemError::languageOfOwnReasons_data()
{
    QTest::addColumn<QByteArray>("messages"); // the LC_MESSAGES locale
    QTest::addColumn<QByteArray>("language"); // LANGUAGE; null for unset
    QTest::addColumn<bool>("inGerman");
    // As glibc does, which ignores LANGUAGE under "C".
    QTest::newRow("C, LANGUAGE=de") << QByteArray("C") << QByteArray("de") << false;
    // Expects German, so C.UTF-8 is not treated like "C", and de_AT counts as German.
    QTest::newRow("C.UTF-8, LANGUAGE=de_AT")
        << QByteArray("C.UTF-8") << QByteArray("de_AT") << true;
    QTest::newRow("German, LANGUAGE unset") << german << QByteArray() << true;
    // English comes first in the list and wins, although German follows it.
    QTest::newRow("German, LANGUAGE=en:de") << german << QByteArray("en:de") << false;
    // French has no text for this reason, so the English stays.
    QTest::newRow("German, LANGUAGE=fr") << german << QByteArray("fr") << false;
}

// The program's own reasons are German where the messages are, and English
// in any other language, which they have no text for.
void TestSystemError::languageOfOwnReasons()
{
    QFETCH(QByteArray, messages);
    QFETCH(QByteArray, language);
    QFETCH(bool, inGerman);

    // LC_MESSAGES and LANGUAGE are saved and restored by the guard, so the next rows and test
    // functions start German again.
    const QByteArray localeBefore = std::setlocale(LC_MESSAGES, nullptr);
    const bool languageWasSet = qEnvironmentVariableIsSet("LANGUAGE");
    const QByteArray languageBefore = qgetenv("LANGUAGE");
    const auto restore = qScopeGuard([&] {
        std::setlocale(LC_MESSAGES, localeBefore.constData());
        if (languageWasSet)
            qputenv("LANGUAGE", languageBefore);
        else
            qunsetenv("LANGUAGE");
    });

    // The row's locale must exist here, or the expectation below would be meaningless.
    QVERIFY(std::setlocale(LC_MESSAGES, messages.constData()));
    if (language.isNull())
        qunsetenv("LANGUAGE");
    else
        qputenv("LANGUAGE", language);
    // SymbolicLink stands for all of the program's own reasons, which are translated the same way.
    const QString english = englishErrorText(OwnReason::SymbolicLink);
    QCOMPARE(localErrorText(english),
        inGerman ? QStringLiteral("Ist eine symbolische Verkn\u00fcpfung") : english);
}

QTEST_MAIN(TestSystemError)
#include "tst_systemerror.moc"
