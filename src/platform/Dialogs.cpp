#include "platform/Dialogs.h"

#include "platform/FontDialog.h"
#include "platform/MessageFit.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>

#include <algorithm>
#include <limits>

namespace dialogs {

QSize fileDialogSize(const QSize &available)
{
    // Room for the name, size, type and date columns of a folder, yet never off the screen.
    const QSize wanted(900, 600);
    return wanted.boundedTo(available * 0.9);
}

namespace {

struct ButtonSet {
    QList<QPair<QMessageBox::StandardButton, Answer>> buttons;
    Answer escape;
};

ButtonSet buttonSet(Buttons buttons)
{
    using B = QMessageBox;
    switch (buttons) {
    case Buttons::OKCancel:
        return {{{B::Ok, Answer::OK}, {B::Cancel, Answer::Cancel}}, Answer::Cancel};
    case Buttons::AbortRetryIgnore:
        return {{{B::Abort, Answer::Abort}, {B::Retry, Answer::Retry}, {B::Ignore, Answer::Ignore}}, Answer::Abort};
    case Buttons::YesNoCancel:
        return {{{B::Yes, Answer::Yes}, {B::No, Answer::No}, {B::Cancel, Answer::Cancel}}, Answer::Cancel};
    case Buttons::YesNo:
        return {{{B::Yes, Answer::Yes}, {B::No, Answer::No}}, Answer::No};
    case Buttons::RetryCancel:
        return {{{B::Retry, Answer::Retry}, {B::Cancel, Answer::Cancel}}, Answer::Cancel};
    case Buttons::OK:
        break;
    }
    return {{{B::Ok, Answer::OK}}, Answer::OK};
}

QMessageBox::Icon qtIcon(Icon icon)
{
    switch (icon) {
    case Icon::Critical: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Exclamation: return QMessageBox::Warning;
    case Icon::Information: return QMessageBox::Information;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

// The screen a box for owner opens on.
const QScreen *screenFor(const QWidget *owner)
{
    return owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
}

// A box the user can read on the screen, its buttons on it: long runs (a path) are
// shortened in their middle and a text too tall is cut, the whole text then under Show
// Details. The text may take half the screen's height, and the width at which Qt's box
// begins to wrap its text.
void fitOnScreen(QMessageBox &box, const QString &text, const QWidget *owner)
{
    const QScreen *screen = screenFor(owner);
    const QSize room = screen ? screen->availableGeometry().size() : QSize(800, 600);
    const auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    const QFontMetrics metrics(label ? label->font() : box.font());
    const FittedMessage fitted = fitMessage(text, metrics, std::min(room.width() / 2, 500), room.height() / 2);
    if (!fitted.shortened)
        return;
    box.setText(fitted.text);
    box.setDetailedText(text);
}

QString startPath(const FileRequest &request)
{
    if (request.initialFolder.isEmpty())
        return request.initialFile;
    return request.initialFile.isEmpty() ? request.initialFolder
                                         : request.initialFolder + QLatin1Char('/') + request.initialFile;
}

std::optional<QString> runFileDialog(const FileRequest &request, QFileDialog::AcceptMode mode, QWidget *owner)
{
    QFileDialog dialog(owner, request.title, startPath(request), request.filter);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    if (const QScreen *screen = screenFor(owner))
        dialog.resize(fileDialogSize(screen->availableGeometry().size()));
    // Qt's own dialog (no desktop dialog at hand) starts its detail columns too narrow for
    // sizes, types and dates: give them their room.
    if (auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        constexpr int kSize = 100, kType = 140, kDate = 170;
        constexpr int kBesides = 180;   // the places list, borders and the scroll bar
        details->header()->resizeSection(0, std::max(200, dialog.width() - kBesides - kSize - kType - kDate));
        details->header()->resizeSection(1, kSize);
        details->header()->resizeSection(2, kType);
        details->header()->resizeSection(3, kDate);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString file = dialog.selectedFiles().constFirst();
    return file.isEmpty() ? std::nullopt : std::optional<QString>(file);
}

class QtProvider final : public Provider {
public:
    Answer messageBox(const QString &text, Buttons buttons, Icon icon, const QString &title, QWidget *owner,
                      std::optional<Answer> byDefault) override
    {
        QMessageBox box(qtIcon(icon), title.isEmpty() ? applicationTitle() : title, text, QMessageBox::NoButton, owner);
        // Messages are plain text, whatever a server's reply or a file name holds.
        box.setTextFormat(Qt::PlainText);
        fitOnScreen(box, text, owner);
        const ButtonSet set = buttonSet(buttons);
        for (const auto &[button, answer] : set.buttons) {
            QPushButton *added = box.addButton(button);
            if (byDefault == answer)
                box.setDefaultButton(added);
        }
        box.exec();
        const auto clicked = box.standardButton(box.clickedButton());
        for (const auto &[button, answer] : set.buttons) {
            if (button == clicked)
                return answer;
        }
        return set.escape;
    }

    std::optional<QString> inputBox(const QString &prompt, const QString &title, const QString &defaultText, QWidget *owner) override
    {
        QInputDialog dialog(owner);
        dialog.setWindowTitle(title.isEmpty() ? applicationTitle() : title);
        dialog.setLabelText(prompt);
        dialog.setInputMode(QInputDialog::TextInput);
        // A line edit keeps 32,767 characters unless told otherwise: a longer answer given
        // (a remark) would come back cut although the user changed nothing.
        if (auto *edit = dialog.findChild<QLineEdit *>())
            edit->setMaxLength(std::numeric_limits<int>::max());
        dialog.setTextValue(defaultText);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.textValue();
    }

    std::optional<QString> openFile(const FileRequest &request, QWidget *owner) override
    {
        return runFileDialog(request, QFileDialog::AcceptOpen, owner);
    }

    std::optional<QString> saveFile(const FileRequest &request, QWidget *owner) override
    {
        return runFileDialog(request, QFileDialog::AcceptSave, owner);
    }

    std::optional<QString> chooseFolder(const QString &title, const QString &initialFolder, QWidget *owner) override
    {
        const QString folder = QFileDialog::getExistingDirectory(owner, title, initialFolder);
        return folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
    }

    std::optional<PrintChoice> printDialog(QPrinter &printer, const PrintRequest &request, QWidget *owner) override
    {
        QPrintDialog dialog(&printer, owner);
        dialog.setWindowTitle(request.title);
        dialog.setMinMax(request.minPage, request.maxPage);
        dialog.setFromTo(request.minPage, request.maxPage);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        PrintChoice choice;
        choice.copies = printer.copyCount();
        if (printer.printRange() == QPrinter::PageRange) {
            choice.fromPage = printer.fromPage();
            choice.toPage = printer.toPage();
        } else {
            // "All pages" means every page, not the first one.
            choice.fromPage = request.minPage;
            choice.toPage = request.maxPage;
        }
        choice.orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
        choice.collate = printer.collateCopies();
        choice.reverse = printer.pageOrder() == QPrinter::LastPageFirst;
        return choice;
    }

    std::optional<QColor> colorDialog(const QString &title, const QColor &initial, QWidget *owner) override
    {
        const QColor colour = QColorDialog::getColor(initial, owner, title);
        return colour.isValid() ? std::optional<QColor>(colour) : std::nullopt;
    }

    std::optional<FontChoice> fontDialog(const QString &title, const FontChoice &initial, QWidget *owner) override
    {
        return showFontDialog(title, initial, owner);
    }

    int showModal(QDialog *dialog) override { return dialog->exec(); }
};

Provider *g_installed = nullptr;

} // namespace

Provider &provider()
{
    static QtProvider qtProvider;
    return g_installed ? *g_installed : qtProvider;
}

void setProvider(Provider *p)
{
    g_installed = p;
}

QString applicationTitle()
{
    return QStringLiteral("Image Sorvane");
}

namespace {

class ProgressDialog final : public Progress {
public:
    ProgressDialog(const QString &label, int maximum, QWidget *owner, bool cancellable)
        : m_dialog(label, QStringLiteral("Cancel"), 0, std::max(1, maximum), owner)
    {
        m_dialog.setWindowTitle(applicationTitle());
        if (!cancellable)
            m_dialog.setCancelButton(nullptr);
        m_dialog.setWindowModality(Qt::ApplicationModal);
        m_dialog.setMinimumDuration(400);
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        m_dialog.setValue(0);
        if (maximum <= 0) {
            // Work of unknown length (a scan) shows a busy bar, and shows it at once: until
            // it is up, nothing else would wait for the work.
            m_dialog.setRange(0, 0);
            m_dialog.show();
        }
    }
    bool setValue(int step) override
    {
        // Once shown, the (modal) dialog lets events through as it moves on: the window
        // paints and Cancel can be pressed, while input to other windows waits. Quick steps
        // are passed on a few times a second, not each one.
        step = std::min(step, m_dialog.maximum());
        if (step == 0 || step == m_dialog.maximum() || !m_sinceStep.isValid() || m_sinceStep.elapsed() >= 30) {
            m_dialog.setValue(step);
            m_sinceStep.start();
        }
        return !m_dialog.wasCanceled();
    }
    bool wasCanceled() const override { return m_dialog.wasCanceled(); }
    QWidget *box() const override { return const_cast<QProgressDialog *>(&m_dialog); }

private:
    QProgressDialog m_dialog;
    QElapsedTimer m_sinceStep;   // since the dialog last took a step
};

} // namespace

std::unique_ptr<Progress> Provider::progress(const QString &label, int maximum, QWidget *owner, bool cancellable)
{
    return std::make_unique<ProgressDialog>(label, maximum, owner, cancellable);
}

} // namespace dialogs
