#pragma once

#include <QColor>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class QDialog;
class QPrinter;
class QWidget;

// The one seam through which the program shows message boxes, input boxes, the common
// dialogs and its own modal windows. The program uses Qt's dialogs; a test installs a
// provider that answers from a script and records exactly what was shown.
// A cancelled common dialog is an empty optional: the command then ends quietly.
namespace dialogs {

enum class Icon { None = 0, Critical = 16, Question = 32, Exclamation = 48, Information = 64 };
enum class Buttons { OK = 0, OKCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5 };
enum class Answer { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct FileRequest {
    QString title;
    QString filter;        // Qt filter string, e.g. "Images (*.tif *.png);;All files (*)"
    QString initialFile;
    QString initialFolder;
    // A save dialog asks before a chosen file is replaced, unless the caller asks itself.
    bool confirmOverwrite = true;
};

// The size the Open and Save dialogs open at on a screen whose free area is available: big
// enough for a folder's columns, within the screen.
QSize fileDialogSize(const QSize &available);

struct PrintRequest {
    QString title;
    int minPage = 1;
    int maxPage = 1;
};

// What the user chose in the print dialog. Page numbers are 1-based; 0 means not given.
struct PrintChoice {
    int copies = 1;
    int fromPage = 0;
    int toPage = 0;
    int orientation = 1;   // 1 portrait, 2 landscape
    bool collate = true;   // copy after copy (1 2, 1 2) rather than each page's copies together (1 1, 2 2)
    bool reverse = false;  // from the last page back
};

struct FontChoice {
    QString name;
    double size = 10;      // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
};

// The progress of a long piece of work, shown with a Cancel button while the window stays
// alive.
class Progress {
public:
    virtual ~Progress() = default;
    // Reports that `step` steps (of the maximum) are done and lets the window paint; false
    // once the user has cancelled.
    virtual bool setValue(int step) = 0;
    virtual bool wasCanceled() const = 0;
    // The box on the screen, if there is one: the window that keeps taking input while the
    // work runs.
    virtual QWidget *box() const { return nullptr; }
};

class Provider {
public:
    virtual ~Provider() = default;
    // An empty title means the program's own name. byDefault is the answer Enter gives (the
    // box's usual one, the first button's, when unset).
    virtual Answer messageBox(const QString &text, Buttons buttons, Icon icon, const QString &title, QWidget *owner,
                              std::optional<Answer> byDefault) = 0;
    virtual std::optional<QString> inputBox(const QString &prompt, const QString &title, const QString &defaultText, QWidget *owner) = 0;
    virtual std::optional<QString> openFile(const FileRequest &request, QWidget *owner) = 0;
    virtual std::optional<QString> saveFile(const FileRequest &request, QWidget *owner) = 0;
    virtual std::optional<QString> chooseFolder(const QString &title, const QString &initialFolder, QWidget *owner) = 0;
    // Sets up printer from the user's choice (destination, copies, orientation).
    virtual std::optional<PrintChoice> printDialog(QPrinter &printer, const PrintRequest &request, QWidget *owner) = 0;
    virtual std::optional<QColor> colorDialog(const QString &title, const QColor &initial, QWidget *owner) = 0;
    virtual std::optional<FontChoice> fontDialog(const QString &title, const FontChoice &initial, QWidget *owner) = 0;
    // Shows one of the program's own windows modally and returns its result code.
    virtual int showModal(QDialog *dialog) = 0;
    // The progress of work of `maximum` steps, shown once it runs for more than a moment
    // (Qt's progress dialog unless a provider shows its own). A maximum of 0 is work of
    // unknown length: a busy bar, shown (and modal) at once. Without cancellable the box
    // offers no Cancel: work that cannot stop cleanly.
    virtual std::unique_ptr<Progress> progress(const QString &label, int maximum, QWidget *owner, bool cancellable = true);
};

// Answers every box with one answer and cancels every dialog and window, showing nothing:
// for work nobody watches (the benchmark, the fuzz targets). It counts the boxes and keeps
// the text of the last.
class Unattended : public Provider {
public:
    explicit Unattended(Answer answer) : m_answer(answer) {}
    Answer messageBox(const QString &text, Buttons, Icon, const QString &, QWidget *, std::optional<Answer>) override
    {
        ++messages;
        lastText = text;
        return m_answer;
    }
    std::optional<QString> inputBox(const QString &, const QString &, const QString &, QWidget *) override { return {}; }
    std::optional<QString> openFile(const FileRequest &, QWidget *) override { return {}; }
    std::optional<QString> saveFile(const FileRequest &, QWidget *) override { return {}; }
    std::optional<QString> chooseFolder(const QString &, const QString &, QWidget *) override { return {}; }
    std::optional<PrintChoice> printDialog(QPrinter &, const PrintRequest &, QWidget *) override { return {}; }
    std::optional<QColor> colorDialog(const QString &, const QColor &, QWidget *) override { return {}; }
    std::optional<FontChoice> fontDialog(const QString &, const FontChoice &, QWidget *) override { return {}; }
    int showModal(QDialog *) override { return 0; }

    int messages = 0;
    QString lastText;

private:
    Answer m_answer;
};

// The provider in use (Qt's dialogs unless a test installed its own).
Provider &provider();
// Installs p (not owned); nullptr goes back to Qt's dialogs.
void setProvider(Provider *p);

// The program's name, the title of a box shown without one.
QString applicationTitle();

// Shorthands in the shape the program's commands use.
inline Answer msgBox(const QString &text, Buttons buttons = Buttons::OK, Icon icon = Icon::None,
                     const QString &title = {}, QWidget *owner = nullptr)
{
    return provider().messageBox(text, buttons, icon, title, owner, std::nullopt);
}
inline void showError(const QString &text, QWidget *owner = nullptr)
{
    provider().messageBox(text, Buttons::OK, Icon::Exclamation, QStringLiteral("Error"), owner, std::nullopt);
}
inline void showInformation(const QString &text, QWidget *owner = nullptr)
{
    provider().messageBox(text, Buttons::OK, Icon::Information, QStringLiteral("Information"), owner, std::nullopt);
}
// A question; byDefault, when given, is the answer Enter gives (No, where Yes would replace
// what the user may want to keep).
inline Answer askConfirmation(const QString &text, Buttons buttons = Buttons::YesNo, QWidget *owner = nullptr,
                              std::optional<Answer> byDefault = std::nullopt)
{
    return provider().messageBox(text, buttons, Icon::Question, QStringLiteral("Confirmation"), owner, byDefault);
}

} // namespace dialogs
