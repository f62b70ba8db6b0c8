#include "study/questiondialog.h"

#include "codeview/codeview.h"
#include "mainwindow/mainwindow.h"
#include "model/projectfile.h"
#include "ui_questiondialog.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QMessageBox>
#include <QSaveFile>
#include <QSysInfo>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr Qt::WindowFlags stayOnTopFlags
    = Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint;
constexpr Qt::WindowFlags resumedFlags = Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint;
constexpr int answerFieldPadding = 10;
constexpr int dialogHeightPadding = 100;
// The longest single file-name component common file systems accept, in bytes.
constexpr int maxFileNameBytes = 255;

const QString nextText = QStringLiteral("Weiter");
const QString finishText = QStringLiteral("Fertig!");
const QString unusableNameText = QStringLiteral(
    "Dieser Benutzername kann nicht verwendet werden. Der Name darf keines der Zeichen "
    "/ \\ : * ? \" < > | und keine Steuerzeichen enthalten, nicht mit einem Punkt beginnen "
    "oder enden und nicht zu lang sein.");

qint64 systemClock()
{
    return QDateTime::currentDateTime().toSecsSinceEpoch();
}

// The program's text files end at their first zero byte.
QByteArray readUpToNul(const QString& path)
{
    return ProjectFile::read(path, ProjectFile::maxTextFileBytes).bytes;
}

// The log is the only record of the study: a record must survive a crash
// or power loss right after it was written.
void syncToDisk(QFile& file)
{
    file.flush();
#ifdef Q_OS_WIN
    _commit(file.handle());
#else
    ::fsync(file.handle());
#endif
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
    userId = ui->lineEdit_account->text() + QLatin1Char('_') + computerName;

    const QString questions = projectFolder + QStringLiteral("/questions.txt");
    if (QFile::exists(questions))
        readQuestions(questions);

    ui->lineEdit->hide();
}

void QuestionDialog::readQuestions(const QString& path)
{
    const QString text = QString::fromLatin1(readUpToNul(path));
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
        const int answerLines = parts.size() > 1 ? parts.at(1).toInt() : 0;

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
            answerEdits.append(answer);
            answer->setFixedHeight(
                question->fontMetrics().lineSpacing() * answerLines + answerFieldPadding);
            layout->addWidget(answer);
        }
        layout->setAlignment(Qt::AlignTop);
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

QString QuestionDialog::logFilePath() const
{
    return projectFolder + QLatin1Char('/') + userId + QStringLiteral("_log.txt");
}

QString QuestionDialog::answersFilePath() const
{
    return projectFolder + QLatin1Char('/') + userId + QStringLiteral("_answers.txt");
}

bool QuestionDialog::isUsableUserName(const QString& name, const QString& computerName)
{
    if (name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char('.')))
        return false;
    static const QString reserved = QStringLiteral("/\\:*?\"<>|");
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || reserved.contains(c))
            return false;
    }
    const QString longest = name + QLatin1Char('_') + computerName + QStringLiteral("_answers.txt");
    return longest.toUtf8().size() <= maxFileNameBytes;
}

void QuestionDialog::firstPageNextEnabled()
{
    if (ui->stackedWidget->currentIndex() != 0)
        return;
    ui->pushButton_next->setEnabled(!ui->lineEdit_account->text().isEmpty());
}

void QuestionDialog::nextStackedPage()
{
    QStackedWidget* stack = ui->stackedWidget;
    if (stack->currentIndex() == 0
        && !isUsableUserName(ui->lineEdit_account->text(), computerName)) {
        QMessageBox::warning(this, windowTitle(), unusableNameText);
        return;
    }

#ifndef COLORLESS_BUILD
    if (!colorFlagList->isEmpty() && stack->currentIndex() > 0)
        colorFlagList->removeFirst();
    if (mainWindow)
        mainWindow->updateAllColors();
#endif

    bool jumped = false;
    if (stack->currentIndex() == 0)
        jumped = resumeParticipant();

    if (stack->currentIndex() != 1 && !jumped)
        writeToLog(QStringLiteral("taskCompleted"));

    if (stack->currentIndex() + 1 < stack->count())
        stack->setCurrentIndex(stack->currentIndex() + 1);
    ui->pushButton_back->setEnabled(stack->currentIndex() > 0);

    if (ui->pushButton_next->text() == finishText) {
        finished = true;
        close();
    }
    updateNextButtonText();
    writeAnswerFile();

    // The documents now lay out at the widths their fields really have.
    for (QTextEdit* question : std::as_const(questionEdits))
        question->setFixedHeight(int(question->document()->size().height()));
    fixHeightToCurrentPage();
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
    ui->pushButton_next->setText(
        stack->currentIndex() == stack->count() - 1 ? finishText : nextText);
}

void QuestionDialog::fixHeightToCurrentPage()
{
    setFixedHeight(ui->stackedWidget->currentWidget()->sizeHint().height() + dialogHeightPadding);
}

bool QuestionDialog::resumeParticipant()
{
    userId = ui->lineEdit_account->text() + QLatin1Char('_') + computerName;
    if (!QFile::exists(logFilePath()))
        return false;
    const QString log = QString::fromUtf8(readUpToNul(logFilePath()));

    if (!log.isEmpty() && QFile::exists(answersFilePath())) {
        const QStringList pieces
            = QString::fromUtf8(readUpToNul(answersFilePath())).split(QLatin1Char('$'));
        // The answers were written as plain text; reading them as rich text
        // would drop anything that looks like a tag.
        for (qsizetype i = 0; i < pieces.size() - 1 && i < answerEdits.size(); ++i)
            answerEdits.at(i)->setPlainText(pieces.at(i));
    }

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

    bool jumped = false;
    if (target >= 2 && target < count - 1) {
        ui->stackedWidget->setCurrentIndex(target);
        jumped = true;
    }

    resumed = true;
    hide();
    setWindowFlags(resumedFlags);
    show();
    return jumped;
}

void QuestionDialog::writeToLog(const QString& logThis, const QString& fileName)
{
    if (!finished) {
        lastAction = logThis;

        auto* view = tabWidget ? qobject_cast<CodeView*>(tabWidget->currentWidget()) : nullptr;
        if (view) {
            if (!fileName.isEmpty()) {
                currentFile = fileName;
            } else {
                QString path = view->file ? view->file->fileName() : QString();
                if (!projectFolder.isEmpty())
                    path.remove(projectFolder);
                currentFile = path;
            }

            QGraphicsView* numbers = view->lineNumberView;
            QGraphicsScene* scene = view->lineNumberScene;
            if (numbers && scene) {
                const QPolygonF visible
                    = numbers->mapToScene(QRect(0, 0, numbers->width(), numbers->height()));
                const QList<QGraphicsItem*> labels = scene->items(visible, Qt::IntersectsItemShape);
                if (!labels.isEmpty()) {
                    startLine = labelNumber(labels.last());
                    endLine = labelNumber(labels.first());
                }
            }
        }

        QString task
            = QStringLiteral("task") + QString::number(ui->stackedWidget->currentIndex() - 1);
        if (task == QLatin1String("task-1")) {
            task = QStringLiteral("code");
            lastAction = QStringLiteral("code");
        }

        const QString time = QString::number(logClock());
        if (previousTime.isEmpty())
            previousTime = time;
        const qint32 difference
            = qint32(quint32(toSigned32(time)) - quint32(toSigned32(previousTime)));
        const QString start = startLine >= 0 ? QString::number(startLine) : QString();
        const QString end = endLine >= 0 ? QString::number(endLine) : QString();

        const QString record = task + QLatin1Char('$') + currentFile + QLatin1Char('$') + lastAction
            + QStringLiteral("$(") + start + QLatin1Char('$') + end + QStringLiteral(")$")
            + previousTime + QLatin1Char('$') + time + QLatin1Char('$')
            + QString::number(difference) + QStringLiteral("\r\n");

        QFile log(logFilePath());
        if (log.open(QIODevice::WriteOnly | QIODevice::Append)) {
            log.write(record.toUtf8() + '\n');
            syncToDisk(log);
            log.close();
        }
        previousTime = time;
    }

    // Ends the wait cursor an opening sets, also once nothing is logged any more.
    for (QWidget* widget : { packageView, featureView, finderDock, resultsList }) {
        if (widget)
            widget->setCursor(Qt::ArrowCursor);
    }
}

void QuestionDialog::writeAnswerFile()
{
    QString text;
    for (const QTextEdit* answer : std::as_const(answerEdits))
        text += answer->document()->toPlainText() + QLatin1Char('$');

    // The answers exist nowhere else: replace the old file only by a complete new one.
    QSaveFile file(answersFilePath());
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(text.toUtf8() + '\n');
    file.commit();
}

void QuestionDialog::closeEvent(QCloseEvent* event)
{
    if (finished)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void QuestionDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (ui && event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
