#include "study/questiondialog.h"

#include "codeview/codeview.h"
#include "mainwindow/mainwindow.h"
#include "model/console.h"
#include "model/projectfile.h"
#include "model/regularfile.h"
#include "model/systemerror.h"
#include "study/participantlock.h"
#include "study/questiontexts.h"
#include "study/recordfile.h"
#include "ui_questiondialog.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QLabel>
#include <QMessageBox>
#include <QSysInfo>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr Qt::WindowFlags stayOnTopFlags
    = Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint;
constexpr Qt::WindowFlags resumedFlags = Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint;
constexpr int answerFieldPadding = 10;
// More lines than a screen shows help nobody; the bound also keeps the
// field's height within int.
constexpr int maxAnswerLines = 100;
constexpr int dialogHeightPadding = 100;
const QColor noteColor(160, 0, 0);
// The longest single file-name component common file systems accept, in bytes.
constexpr int maxFileNameBytes = 255;
// Host names have at most 64 bytes (Windows computer names 15): a user name
// that fits beside one that long is not to blame for a name that is too long.
constexpr int ordinaryComputerNameBytes = 64;
// A computer name longer than this is shown shortened.
constexpr int shownComputerNameChars = 40;

const QString logSuffix = QStringLiteral("_log.txt");
const QString answersSuffix = QStringLiteral("_answers.txt");
const QString lockSuffix = QStringLiteral(".lock");
// QLockFile makes this file beside its lock while it removes a stale one.
const QString staleLockSuffix = QStringLiteral(".rmlock");

qint64 systemClock()
{
    return QDateTime::currentDateTime().toSecsSinceEpoch();
}

// The participant's files come from a folder copied between machines: a link
// there is never followed, or its target's text would end up in the folder.
ProjectFile::Result readParticipantFile(const QString& path)
{
    return ProjectFile::read(path, ProjectFile::maxTextFileBytes, ProjectFile::Links::Refuse);
}

// Times are compared as the signed 32-bit values the log has always used;
// wrapping keeps the difference right across the 2038 boundary.
qint32 toSigned32(const QString& seconds)
{
    return qint32(quint32(seconds.toLongLong()));
}

int labelNumber(QGraphicsItem* item)
{
    auto* label = qgraphicsitem_cast<QGraphicsTextItem*>(item);
    return label ? label->toPlainText().trimmed().toInt() : 0;
}

} // namespace

LogClock logClock = systemClock;

QString fileNameForLog(const CodeView* view, const QString& projectFolder)
{
    QString path = view && view->file ? view->file->fileName() : QString();
    if (!projectFolder.isEmpty())
        path.remove(projectFolder);
    return path;
}

#ifndef COLORLESS_BUILD
QuestionDialog::QuestionDialog(const QString& projectFolder, QTabWidget* tabWidget,
    QWidget* packageView, QWidget* featureView, QWidget* finderDock, QWidget* resultsList,
    MainWindow* mainWindow, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui_QuestionDialog)
    , projectFolder(projectFolder)
    , colorFlagList(new QList<bool>)
    , tabWidget(tabWidget)
    , packageView(packageView)
    , featureView(featureView)
    , finderDock(finderDock)
    , resultsList(resultsList)
    , mainWindow(mainWindow)
{
    init();
}
#else
QuestionDialog::QuestionDialog(const QString& projectFolder, QTabWidget* tabWidget,
    QWidget* packageView, QWidget* featureView, QWidget* finderDock, QWidget* resultsList,
    QWidget* parent)
    : QDialog(parent)
    , ui(new Ui_QuestionDialog)
    , projectFolder(projectFolder)
    , tabWidget(tabWidget)
    , packageView(packageView)
    , featureView(featureView)
    , finderDock(finderDock)
    , resultsList(resultsList)
{
    init();
}
#endif

QuestionDialog::~QuestionDialog()
{
    delete ui;
    ui = nullptr;
#ifndef COLORLESS_BUILD
    delete colorFlagList;
#endif
}

void QuestionDialog::init()
{
    ui->setupUi(this);
    setWindowFlags(stayOnTopFlags);

    ui->pushButton_back->setEnabled(false);
    ui->pushButton_next->setEnabled(false);
    connect(ui->pushButton_next, &QPushButton::clicked, this, &QuestionDialog::nextStackedPage);
    connect(ui->pushButton_back, &QPushButton::clicked, this, &QuestionDialog::previousStackedPage);
    connect(
        ui->lineEdit_account, &QLineEdit::textEdited, this, &QuestionDialog::firstPageNextEnabled);
    ui->pushButton_back->hide();

    // Lab machines may share the project folder: without a computer name
    // two of them would write the same files.
    computerName = qEnvironmentVariable("COMPUTERNAME");
    if (computerName.isEmpty())
        computerName = QSysInfo::machineHostName();
    userId = participantId(ui->lineEdit_account->text(), computerName);

    const QString questions = pathInProjectFolder(QStringLiteral("questions.txt"));
    if (QFile::exists(questions))
        readQuestions(questions);

    ui->lineEdit->hide();
}

void QuestionDialog::readQuestions(const QString& path)
{
    const ProjectFile::Result file = ProjectFile::read(path, ProjectFile::maxTextFileBytes);
    ProjectFile::reportRefused(path, file);
    const QString text = QString::fromLatin1(file.bytes);
    const QStringList elements = text.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    for (const QString& element : elements)
        addQuestionPage(element);

    // A questionnaire ends with ';': what follows the last one is no page.
    QStackedWidget* stack = ui->stackedWidget;
    stack->removeWidget(stack->widget(stack->count() - 1));
    fixHeightToCurrentPage();
}

void QuestionDialog::addQuestionPage(const QString& element)
{
    const QStringList marked = element.split(QLatin1Char('~'), Qt::KeepEmptyParts);
    if (marked.size() >= 2)
        flags().append(marked.at(1) == QLatin1String("COLORED"));
    const QStringList items = marked.first().split(QLatin1Char('$'), Qt::KeepEmptyParts);

    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    ui->stackedWidget->addWidget(page);

    for (const QString& item : items) {
        const QStringList parts = item.split(QLatin1Char('|'), Qt::KeepEmptyParts);
        const int answerLines = parts.size() > 1 ? qMin(parts.at(1).toInt(), maxAnswerLines) : 0;

        auto* question = new QTextEdit(page);
        auto* document = new QTextDocument(question);
        document->setHtml(parts.first());
        question->setDocument(document);
        layout->addWidget(question);
        questionEdits.append(question);
        question->setFixedHeight(int(document->size().height()));
        question->setFrameShape(QFrame::NoFrame);
        question->setTextInteractionFlags(Qt::NoTextInteraction);
        QPalette palette = question->palette();
        palette.setBrush(QPalette::Base, QBrush(palette.color(QPalette::Window)));
        question->setPalette(palette);

        if (answerLines > 0) {
            auto* answer = new QTextEdit(page);
            // The file keeps plain text: a field that took formatting or
            // pictures would show what no later start gives back.
            answer->setAcceptRichText(false);
            answerEdits.append(answer);
            answer->setFixedHeight(
                question->fontMetrics().lineSpacing() * answerLines + answerFieldPadding);
            layout->addWidget(answer);
            connect(answer, &QTextEdit::textChanged, this,
                [this, answer] { leaveOutUnstorable(answer); });
        }
        layout->setAlignment(Qt::AlignTop);
    }
}

// The answers file ends every answer with "$" and knows no escape, so a "$"
// in an answer would move every later one into the next field when it is
// read back; it is read only up to a zero character, so one of those would
// cut off every later answer. Whatever brought them (a key, a paste, a
// drop, an input method) loses them in the same undo step. A "$" is
// something the participant meant to write, and is told why it went.
void QuestionDialog::leaveOutUnstorable(QTextEdit* answer)
{
    const QString separator = QStringLiteral("$");
    const QString zero(QChar(0));
    QTextDocument* document = answer->document();
    const QString text = document->toPlainText();
    const bool separatorTyped = text.contains(separator);
    if (!separatorTyped && !text.contains(zero))
        return;
    QTextCursor edit(document);
    edit.joinPreviousEditBlock();
    for (const QString& left : { separator, zero }) {
        for (QTextCursor found = document->find(left); !found.isNull();
             found = document->find(left, found))
            found.removeSelectedText();
    }
    edit.endEditBlock();
    if (separatorTyped)
        showSeparatorNote(answer);
}

// Right below the field, where the participant is typing.
void QuestionDialog::showSeparatorNote(QTextEdit* answer)
{
    QLabel*& note = separatorNotes[answer];
    if (!note) {
        QWidget* page = answer->parentWidget();
        auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
        note = new QLabel(QuestionTexts::separatorLeftOut(), page);
        note->setWordWrap(true);
        QPalette palette = note->palette();
        palette.setColor(QPalette::WindowText, noteColor);
        note->setPalette(palette);
        layout->insertWidget(layout->indexOf(answer) + 1, note);
    }
    if (!note->isVisibleTo(this)) {
        note->show();
        if (ui->stackedWidget->currentWidget() == answer->parentWidget())
            fixHeightToCurrentPage();
    }
}

QList<bool>& QuestionDialog::flags()
{
#ifndef COLORLESS_BUILD
    return *colorFlagList;
#else
    return colorFlagList;
#endif
}

QString QuestionDialog::participantId(const QString& name, const QString& computerName)
{
    return name + QLatin1Char('_') + computerName;
}

QString QuestionDialog::pathInProjectFolder(const QString& name) const
{
    return projectFolder + QLatin1Char('/') + name;
}

QString QuestionDialog::logFileName() const
{
    return userId + logSuffix;
}

QString QuestionDialog::answersFileName() const
{
    return userId + answersSuffix;
}

bool QuestionDialog::hasFileNameCharactersOnly(const QString& part)
{
    static const QString reserved = QStringLiteral("/\\:*?\"<>|");
    return std::none_of(part.begin(), part.end(),
        [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f || reserved.contains(c); });
}

bool QuestionDialog::isUsableUserName(const QString& name, const QString& computerName)
{
    if (name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char('.')))
        return false;
    if (!hasFileNameCharactersOnly(name))
        return false;
    // Every name the session makes must fit, or a later write would fail.
    const QString id = participantId(name, computerName);
    const QStringList names { id + logSuffix,
        id + answersSuffix + QString(RecordFile::temporarySuffixBytes, QLatin1Char('x')),
        id + lockSuffix + staleLockSuffix };
    for (const QString& fileName : names) {
        if (QFile::encodeName(fileName).size() > maxFileNameBytes)
            return false;
    }
    return true;
}

// The computer name is part of every file name of the session: where it
// makes them unusable, no user name would do, and nothing may be written.
QString QuestionDialog::computerNameRefusal(const QString& name) const
{
    QString why;
    if (!hasFileNameCharactersOnly(computerName)) {
        why = QuestionTexts::computerNameHasForbiddenCharacter();
    } else if (!isUsableUserName(name, computerName)
        && isUsableUserName(name, QString(ordinaryComputerNameBytes, QLatin1Char('x')))) {
        why = QuestionTexts::computerNameTooLong(QFile::encodeName(computerName).size());
    } else {
        return QString();
    }
    const QString shown = computerName.size() > shownComputerNameChars
        ? computerName.left(shownComputerNameChars) + QChar(0x2026)
        : computerName;
    return QuestionTexts::computerNameRefused(shown, why);
}

// Whether some user name could go with the computer name: until a name is
// entered, records are written under the computer name alone.
bool QuestionDialog::computerNameUsable() const
{
    return computerNameRefusal(QStringLiteral("x")).isEmpty();
}

QString QuestionDialog::refusalFor(const QString& name)
{
    QString refusal = computerNameRefusal(name);
    if (!refusal.isEmpty())
        return refusal;
    if (!isUsableUserName(name, computerName))
        return QuestionTexts::unusableName();
    const QString id = participantId(name, computerName);
    refusal = lockParticipantFiles(id);
    if (!refusal.isEmpty())
        return refusal;
    // Only the holder of the lock may: another copy's save may be under way.
    if (participantLock)
        RecordFile::removeLeftovers(projectFolder, id + answersSuffix);
    return QString();
}

void QuestionDialog::firstPageNextEnabled()
{
    if (ui->stackedWidget->currentIndex() != 0)
        return;
    ui->pushButton_next->setEnabled(!ui->lineEdit_account->text().isEmpty());
}

// A press ends its page only once what it leaves behind is on disk: the
// answers first, then the log's record, which therefore never tells of a page
// whose answers are not saved. Until then nothing shows: a press that fails
// leaves the page, the colour flags and the participant's identity as they
// were, and the next press tries again.
void QuestionDialog::nextStackedPage()
{
    QStackedWidget* stack = ui->stackedWidget;
    const int page = stack->currentIndex();
    Resume resume;
    if (page == 0) {
        const QString refusal = refusalFor(ui->lineEdit_account->text());
        if (!refusal.isEmpty()) {
            QMessageBox::warning(this, windowTitle(), refusal);
            return;
        }
        const QString previousUserId = userId;
        const QStringList previousAnswers = answerTexts();
        const QStringList previousBeyondFields = answersBeyondFields;
        userId = participantId(ui->lineEdit_account->text(), computerName);
        resume = readParticipantBack();
        if (!pressLands(resume.target == 0)) {
            // Another name typed next must not inherit these answers.
            userId = previousUserId;
            setAnswerTexts(previousAnswers);
            answersBeyondFields = previousBeyondFields;
            return;
        }
        if (resume.logFound)
            resumeAt(resume);
    } else if (!pressLands(page != 1)) {
        return;
    }

    // A resume that jumps has passed the pages before its target; each of
    // them ended a task as a press there would have.
    endTasks(page == 0 ? resume.target : 1);
    if (stack->currentIndex() + 1 < stack->count())
        stack->setCurrentIndex(stack->currentIndex() + 1);
    ui->pushButton_back->setEnabled(stack->currentIndex() > 0);
    if (ui->pushButton_next->text() == QuestionTexts::finishButton()) {
        finished = true;
        close();
    }
    updateNextButtonText();

    // The documents now lay out at the widths their fields really have.
    for (QTextEdit* question : std::as_const(questionEdits))
        question->setFixedHeight(int(question->document()->size().height()));
    fixHeightToCurrentPage();
}

// Saves the answers, then writes the press's record when it has one; says
// whether both are on disk.
bool QuestionDialog::pressLands(bool writesRecord)
{
    if (!saveAnswers(Report::Press))
        return false;
    return !writesRecord || logAction(QStringLiteral("taskCompleted"), QString(), Report::Press);
}

// Tasks are over: the colour condition moves on by one page for each. Several
// at once (a resume) go page by page, refreshed as the presses there were:
// once the list has run out, the feature tree keeps the base colour of the
// last flag it was refreshed with.
void QuestionDialog::endTasks(int count)
{
#ifndef COLORLESS_BUILD
    for (int i = 0; i < count && !colorFlagList->isEmpty(); ++i) {
        if (count > 1 && mainWindow)
            mainWindow->updateAllColors();
        colorFlagList->removeFirst();
    }
    if (mainWindow)
        mainWindow->updateAllColors();
#else
    Q_UNUSED(count)
#endif
}

void QuestionDialog::previousStackedPage()
{
    QStackedWidget* stack = ui->stackedWidget;
    if (stack->currentIndex() > 0)
        stack->setCurrentIndex(stack->currentIndex() - 1);
    ui->pushButton_back->setEnabled(stack->currentIndex() > 0);
    updateNextButtonText();
    writeAnswerFile();
}

void QuestionDialog::updateNextButtonText()
{
    QStackedWidget* stack = ui->stackedWidget;
    ui->pushButton_next->setText(stack->currentIndex() == stack->count() - 1
            ? QuestionTexts::finishButton()
            : QuestionTexts::nextButton());
}

void QuestionDialog::fixHeightToCurrentPage()
{
    setFixedHeight(ui->stackedWidget->currentWidget()->sizeHint().height() + dialogHeightPadding);
}

QString QuestionDialog::lockParticipantFiles(const QString& id)
{
    const QString path = pathInProjectFolder(id + lockSuffix);
    if (participantLock && participantLock->fileName() == path)
        return QString();
    auto lock = std::make_unique<ParticipantLock>(path);
    const ParticipantLock::Finding found = lock->tryLock();
    switch (found.status) {
    case ParticipantLock::Status::Locked:
        participantLock = std::move(lock);
        return QString();
    case ParticipantLock::Status::CannotLock:
        // A folder that takes no new file cannot hold a lock; the participant
        // must still be able to go on there.
        participantLock.reset();
        printFileError(FileAction::Lock, found.reason);
        return QString();
    case ParticipantLock::Status::NotMade:
        // Without its lock a session could be joined by a second copy.
        printFileError(FileAction::Lock, found.reason);
        break;
    default:
        break;
    }
    // The participant reads the system's reason in the machine's language.
    ParticipantLock::Finding told = found;
    told.reason = localErrorText(found.reason);
    return QuestionTexts::lockRefusal(QFileInfo(found.path).fileName(), told);
}

QStringList QuestionDialog::answerTexts() const
{
    QStringList texts;
    for (const QTextEdit* answer : answerEdits)
        texts << answer->document()->toPlainText();
    return texts;
}

// As plain text, as they were written: read as rich text, anything that
// looks like a tag would be lost. Fields beyond `texts` keep theirs.
void QuestionDialog::setAnswerTexts(const QStringList& texts)
{
    for (qsizetype i = 0; i < texts.size() && i < answerEdits.size(); ++i)
        answerEdits.at(i)->setPlainText(texts.at(i));
}

// Whatever the log holds: answers that were not read back would be
// overwritten by the empty fields on the next save.
void QuestionDialog::readAnswersBack()
{
    const ProjectFile::Result answers = readParticipantFile(pathInProjectFolder(answersFileName()));
    answersReadBack = answers.status == ProjectFile::Status::Ok
        || answers.status == ProjectFile::Status::Missing;
    answersReadError = answers.error;
    answersBeyondFields.clear();
    if (answers.status != ProjectFile::Status::Ok)
        return;
    QStringList pieces = QString::fromUtf8(answers.bytes).split(QLatin1Char('$'));
    // What follows the last "$" is no answer.
    pieces.removeLast();
    setAnswerTexts(pieces);
    answersBeyondFields = pieces.mid(answerEdits.size());
}

// The answers go back into their fields at once, since the press saves them;
// the jump waits until the press has landed.
QuestionDialog::Resume QuestionDialog::readParticipantBack()
{
    readAnswersBack();
    Resume resume;
    const ProjectFile::Result logFile = readParticipantFile(pathInProjectFolder(logFileName()));
    if (logFile.status == ProjectFile::Status::Missing)
        return resume;
    resume.logFound = true;
    const QString log = QString::fromUtf8(logFile.bytes);

    const int count = ui->stackedWidget->count();
    int target = 0;
    const QStringList records = log.split(QStringLiteral("\r\n"), Qt::KeepEmptyParts);
    if (records.size() >= 2) {
        const QString& lastRecord = records.at(records.size() - 2);
        const QStringList fields = lastRecord.split(QLatin1Char('$'), Qt::KeepEmptyParts);
        const bool completed
            = fields.size() >= 3 && fields.at(2).contains(QLatin1String("taskCompleted"));
        int task = 0;
        if (!lastRecord.startsWith(QLatin1String("code"))) {
            QString taskField = fields.first();
            task = taskField.remove(QStringLiteral("task")).trimmed().toInt();
        }
        target = completed && task < count - 1 ? task + 1 : 0;
        if (!completed && task < count)
            target = task;
    }
    // Never to page 1, and never to the last page.
    if (target >= 2 && target < count - 1)
        resume.target = target;
    return resume;
}

void QuestionDialog::resumeAt(const Resume& resume)
{
    if (resume.target > 0)
        ui->stackedWidget->setCurrentIndex(resume.target);
    resumed = true;
    hide();
    setWindowFlags(resumedFlags);
    show();
}

void QuestionDialog::writeToLog(const QString& logThis, const QString& fileName)
{
    logAction(logThis, fileName, Report::Once);
}

// writeToLog's work; says whether the record is on disk, which it need not
// be once the questionnaire is finished.
bool QuestionDialog::logAction(const QString& logThis, const QString& fileName, Report report)
{
    bool written = true;
    if (!finished) {
        lastAction = logThis;
        if (CodeView* view = currentCodeView()) {
            noteCurrentFile(view, fileName);
            noteVisibleLines(view);
        }
        const QString task = taskOfCurrentPage();
        if (task == QLatin1String("code"))
            lastAction = task;
        const QString time = QString::number(logClock());
        if (previousTime.isEmpty())
            previousTime = time;
        written = appendToLog(logRecord(task, time), report);
        previousTime = time;
    }
    // Ends the wait cursor an opening sets, also once nothing is logged any more.
    restoreArrowCursors();
    return written;
}

CodeView* QuestionDialog::currentCodeView() const
{
    return tabWidget ? qobject_cast<CodeView*>(tabWidget->currentWidget()) : nullptr;
}

// The file named by the caller, or else the view's, below the project folder.
void QuestionDialog::noteCurrentFile(CodeView* view, const QString& fileName)
{
    if (!fileName.isEmpty()) {
        currentFile = fileName;
        return;
    }
    currentFile = fileNameForLog(view, projectFolder);
}

// The first and last line numbers whose labels reach into the shown part of
// the number column; kept from the last record when none does.
void QuestionDialog::noteVisibleLines(CodeView* view)
{
    QGraphicsView* numbers = view->lineNumberView;
    QGraphicsScene* scene = view->lineNumberScene;
    if (!numbers || !scene)
        return;
    const QPolygonF visible = numbers->mapToScene(QRect(0, 0, numbers->width(), numbers->height()));
    const QList<QGraphicsItem*> labels = scene->items(visible, Qt::IntersectsItemShape);
    if (!labels.isEmpty()) {
        startLine = labelNumber(labels.last());
        endLine = labelNumber(labels.first());
    }
}

// "task" and the page's number below the account page, or "code" on it.
QString QuestionDialog::taskOfCurrentPage() const
{
    const QString task
        = QStringLiteral("task") + QString::number(ui->stackedWidget->currentIndex() - 1);
    return task == QLatin1String("task-1") ? QStringLiteral("code") : task;
}

QString QuestionDialog::logRecord(const QString& task, const QString& time) const
{
    const qint32 difference = qint32(quint32(toSigned32(time)) - quint32(toSigned32(previousTime)));
    const QString start = startLine >= 0 ? QString::number(startLine) : QString();
    const QString end = endLine >= 0 ? QString::number(endLine) : QString();
    return task + QLatin1Char('$') + currentFile + QLatin1Char('$') + lastAction
        + QStringLiteral("$(") + start + QLatin1Char('$') + end + QStringLiteral(")$")
        + previousTime + QLatin1Char('$') + time + QLatin1Char('$') + QString::number(difference)
        + QStringLiteral("\r\n");
}

bool QuestionDialog::appendToLog(const QString& record, Report report)
{
    QString error;
    // Records made before the name is entered are named after the computer
    // alone: nothing is written under a name the account page would refuse.
    if (!computerNameUsable())
        error = englishErrorText(OwnReason::ComputerName);
    else if (RecordFile::append(projectFolder, logFileName(), record.toUtf8() + '\n', &error)) {
        logFailure.failing = false;
        return true;
    }
    reportWriteFailure(QuestionTexts::logNotWritten(), &logFailure, error, report);
    return false;
}

void QuestionDialog::restoreArrowCursors()
{
    for (QWidget* widget : { packageView, featureView, finderDock, resultsList }) {
        if (widget)
            widget->setCursor(Qt::ArrowCursor);
    }
}

void QuestionDialog::writeAnswerFile()
{
    saveAnswers(Report::Once);
}

// Every answer followed by "$", then a line feed; answers the file held
// beyond the fields (the questionnaire was shortened) keep their place after
// them.
QByteArray QuestionDialog::answersText() const
{
    QString text;
    for (const QString& answer : answerTexts() + answersBeyondFields)
        text += answer + QLatin1Char('$');
    return text.toUtf8() + '\n';
}

bool QuestionDialog::saveAnswers(Report report)
{
    QString error;
    if (!answersReadBack && RegularFile::entryAt(pathInProjectFolder(answersFileName()))) {
        // Never replaced unread: it may hold answers that exist nowhere else.
        error = answersReadError.isEmpty() ? englishErrorText(OwnReason::NotReadBack)
                                           : answersReadError;
        printFileError(FileAction::Read, answersFileName(), error);
        reportFailure(
            QuestionTexts::answersNotRead(answersFileName()), &answersFailure, error, report);
        return false;
    }
    if (RecordFile::replace(projectFolder, answersFileName(), answersText(), &error)) {
        answersReadBack = true;
        answersFailure.failing = false;
        return true;
    }
    reportWriteFailure(QuestionTexts::answersNotWritten(), &answersFailure, error, report);
    return false;
}

void QuestionDialog::reportWriteFailure(
    const QString& what, FailureNotice* notice, const QString& reason, Report report)
{
    printFileError(FileAction::Write, reason);
    reportFailure(what, notice, reason, report);
}

// The box does not block: this runs from timers and slots all over the
// program, which must go on, and records made while it is up keep their order.
// A fault that lasts is shown once, and no second box of a kind is stacked
// on one still up; a press that fails says so every time.
void QuestionDialog::reportFailure(
    const QString& what, FailureNotice* notice, const QString& reason, Report report)
{
    const bool shown = notice->failing || (notice->box && notice->box->isVisible());
    notice->failing = true;
    if (report == Report::Print || (shown && report == Report::Once))
        return;
    const QString button = ui->pushButton_next->text();
    const QString message = report == Report::Press
        ? QuestionTexts::pressStays(what, button, button == QuestionTexts::finishButton())
        : QuestionTexts::contactResearcher(what);
    auto* box = new QMessageBox(QMessageBox::Critical, windowTitle(),
        QuestionTexts::withReason(message, localErrorText(reason)), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    notice->box = box;
}

// The main window finishes the questionnaire when it closes: answers that
// could not be saved get one more try before the session ends. On the
// account page there are none yet: what failed there was read from disk.
void QuestionDialog::closeEvent(QCloseEvent* event)
{
    if (!finished) {
        event->ignore();
        return;
    }
    if (answersFailure.failing && ui->stackedWidget->currentIndex() > 0)
        saveAnswers(Report::Print);
    QDialog::closeEvent(event);
}

// Escape rejects a dialog. The questionnaire ends only with "Fertig!" or
// with the main window; until then it stays where it is.
void QuestionDialog::reject()
{
    if (finished)
        QDialog::reject();
}

void QuestionDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (ui && event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
