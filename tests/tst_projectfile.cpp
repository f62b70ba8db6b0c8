/*
 * Tests ProjectFile's readers against one temporary folder that initTestCase fills before any slot
 * runs: a text file with a Latin-1 byte and a NUL, a 101-byte file, a folder, two named pipes, a
 * link to the text file, a link to /dev/zero and a dangling link. The data-driven reads slot
 * checks status, bytes and error text for each entry under a 101-byte bound, with links either
 * followed or refused. The other slots check the size bound, whole-file reads for parsers, Latin-1
 * decoding, error lines that report each refused file once relative to the project folder, and
 * opening a file for streaming. Every slot reads from the same dir, so the fixtures must not be
 * changed by any of them.
 */
#include "model/projectfile.h"
#include "tests/capture.h"
#include "tests/filehelpers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using ProjectFile::Links;
using ProjectFile::Status;
using testutils::writeFile;

// Declaring the enums as metatypes is what lets them serve as QTest data columns below.
Q_DECLARE_METATYPE(ProjectFile::Status)
Q_DECLARE_METATYPE(ProjectFile::Links)

// What a project folder may hold in place of a file, and what a read makes of it.
class TestProjectFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // The explicit length keeps all 15 bytes: "caf", 0xE9, a newline, "line", a NUL and
        // "after"; a C-string constructor would stop at the NUL.
        QVERIFY(writeFile(dir.filePath("text.txt"), QByteArray("caf\xe9\nline\0after", 15)));
        // 101 bytes: exactly the bound passed in reads, and one byte over the bound of 100 used by
        // the later slots.
        QVERIFY(writeFile(dir.filePath("big.txt"), QByteArray(101, 'x')));
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        // Named pipes stand in for non-regular files; the second one sits inside folder so that
        // reportRefused can name a path below the project folder.
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600) == 0);
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("folder/pipe")).constData(), 0600) == 0);
        QVERIFY(QFile::link(dir.filePath("text.txt"), dir.filePath("link.txt")));
        // A link to a device, so following it reaches something that is not a regular file.
        QVERIFY(QFile::link("/dev/zero", dir.filePath("zero.txt")));
        // Nothing named "gone" is ever created, so this link dangles.
        QVERIFY(QFile::link(dir.filePath("gone"), dir.filePath("dangling.txt")));
    }

    void reads_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Links>("links");
        QTest::addColumn<Status>("status");
        QTest::addColumn<QByteArray>("bytes");

        // read stops at the NUL, so the expected bytes end at "line"; readWhole keeps all of them.
        const QByteArray text("caf\xe9\nline");
        QTest::newRow("regular, up to the NUL")
            << "text.txt" << Links::Follow << Status::Ok << text;
        // A file exactly as long as the bound is accepted whole.
        QTest::newRow("at the bound")
            << "big.txt" << Links::Follow << Status::Ok << QByteArray(101, 'x');
        QTest::newRow("missing") << "none.txt" << Links::Follow << Status::Missing << QByteArray();
        QTest::newRow("folder") << "folder" << Links::Follow << Status::NotRegular << QByteArray();
        QTest::newRow("named pipe")
            << "pipe" << Links::Follow << Status::NotRegular << QByteArray();
        QTest::newRow("link to a file") << "link.txt" << Links::Follow << Status::Ok << text;
        QTest::newRow("link to a device")
            << "zero.txt" << Links::Follow << Status::NotRegular << QByteArray();
        // A followed link whose target is absent counts as Missing, like an absent file.
        QTest::newRow("dangling link")
            << "dangling.txt" << Links::Follow << Status::Missing << QByteArray();
        // With Links::Refuse any link is Unreadable before its target is examined, whether it
        // points to a regular file or to nothing.
        QTest::newRow("link refused")
            << "link.txt" << Links::Refuse << Status::Unreadable << QByteArray();
        QTest::newRow("dangling link refused")
            << "dangling.txt" << Links::Refuse << Status::Unreadable << QByteArray();
    }

    void reads()
    {
        QFETCH(QString, name);
        QFETCH(Links, links);
        QFETCH(Status, status);
        QFETCH(QByteArray, bytes);

        const ProjectFile::Result result = ProjectFile::read(dir.filePath(name), 101, links);
        QCOMPARE(result.status, status);
        QCOMPARE(result.bytes, bytes);
        // Error text is set for every status except Ok, Missing included.
        QCOMPARE(result.error.isEmpty(), status == Status::Ok);
        if (links == Links::Refuse)
            QCOMPARE(result.error, QStringLiteral("Is a symbolic link"));
    }

    void refusesWhatExceedsTheBound()
    {
        // The 101-byte file against a bound of 100: one byte over yields TooLarge with no bytes at
        // all.
        const ProjectFile::Result result = ProjectFile::read(dir.filePath("big.txt"), 100);
        QCOMPARE(result.status, Status::TooLarge);
        QVERIFY(result.bytes.isEmpty());
        QCOMPARE(result.error, QStringLiteral("File is too large"));
    }

    void readsWholeFilesForParsers()
    {
        // NULs stay for the parser to judge; the bound and the checks hold.
        const ProjectFile::Result text = ProjectFile::readWhole(dir.filePath("link.txt"), 101);
        QCOMPARE(text.status, Status::Ok);
        QCOMPARE(text.bytes, QByteArray("caf\xe9\nline\0after", 15));
        // readWhole applies the same bound and regular-file check as read.
        QCOMPARE(ProjectFile::readWhole(dir.filePath("big.txt"), 100).status, Status::TooLarge);
        QCOMPARE(ProjectFile::readWhole(dir.filePath("zero.txt"), 100).status, Status::NotRegular);
    }

    void readsLatin1OneCharacterPerByte()
    {
        // Each byte becomes one character, so 0xE9 becomes U+00E9 (UTF-8 C3 A9); the text still
        // stops at the NUL.
        QCOMPARE(ProjectFile::readLatin1(dir.filePath("text.txt"), 100),
            QString::fromUtf8("caf\xc3\xa9\nline"));
        // A refused file gives an empty string rather than any error value.
        QCOMPARE(ProjectFile::readLatin1(dir.filePath("pipe"), 100), QString());
    }

    void reportsRefusedFilesOnce_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("line");
        // Readable, missing and dangling entries print nothing; only files that exist but are
        // refused are reported.
        QTest::newRow("readable") << "text.txt" << QByteArray();
        QTest::newRow("missing") << "none.txt" << QByteArray();
        QTest::newRow("dangling link") << "dangling.txt" << QByteArray();
        // The name is printed relative to the project folder, between " : " separators, followed
        // by the status message.
        QTest::newRow("folder") << "folder"
                                << QByteArray(
                                       "Error: Cannot read file : folder : Not a regular file\n");
        QTest::newRow("in a sub-folder")
            << "folder/pipe"
            << QByteArray("Error: Cannot read file : folder/pipe : Not a regular file\n");
        // A file over the bound is reported with the TooLarge message.
        QTest::newRow("over the bound")
            << "big.txt" << QByteArray("Error: Cannot read file : big.txt : File is too large\n");
    }

    // A file that is there but refused is named once, below the project
    // folder; a missing one is passed over as before.
    void reportsRefusedFilesOnce()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, line);
        ProjectFile::setProjectFolder(dir.path());
        const QString path = dir.filePath(name);
        StreamCapture err(2);
        // Three reports of the same path, yet only one line is expected: reportRefused remembers
        // the paths it has already named.
        for (int i = 0; i < 3; ++i)
            ProjectFile::reportRefused(path, ProjectFile::read(path, 100));
        QCOMPARE(err.finish(), line);
    }

    void namesFilesOutsideTheFolderInFull()
    {
        // With the project folder moved down into folder, the top-level pipe lies outside it and
        // is named by its full encoded path.
        ProjectFile::setProjectFolder(dir.filePath("folder"));
        const QString path = dir.filePath("pipe");
        StreamCapture err(2);
        ProjectFile::reportRefused(path, ProjectFile::read(path, 100));
        QCOMPARE(err.finish(),
            "Error: Cannot read file : " + QFile::encodeName(path) + " : Not a regular file\n");
    }

    void opensForStreaming()
    {
        QFile file;
        // openRegular follows the link and leaves the QFile open on the target's bytes, NUL
        // included.
        QCOMPARE(ProjectFile::openRegular(file, dir.filePath("link.txt")), Status::Ok);
        QCOMPARE(file.readAll(), QByteArray("caf\xe9\nline\0after", 15));
        QFile pipe;
        QCOMPARE(ProjectFile::openRegular(pipe, dir.filePath("pipe")), Status::NotRegular);
        // When openRegular refuses, the QFile is left closed.
        QVERIFY(!pipe.isOpen());
    }

private:
    // One QTemporaryDir shared by every slot; it is removed when the test object is destroyed.
    QTemporaryDir dir;
};

// A GUI-less main is enough, since nothing here needs widgets.
QTEST_GUILESS_MAIN(TestProjectFile)
#include "tst_projectfile.moc"
