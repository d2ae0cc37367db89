#pragma once

#include "platform/Dialogs.h"

#include <QDialog>
#include <QPrinter>
#include <QStringList>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

// Installs itself as the dialog seam for its lifetime: answers every box and dialog from
// queued answers and records what was shown. A box with no queued answer fails the test.
class ScriptedDialogs final : public dialogs::Provider {
public:
    struct Shown {
        QString kind;      // "message", "input", "open", "save", "folder", "print", "color", "font", "modal"
        QString text;      // message or prompt; for modal windows the window's object name
        QString title;
        dialogs::Icon icon = dialogs::Icon::None;
        dialogs::Buttons buttons = dialogs::Buttons::OK;
        QString defaultText;
        bool overProgress = false;   // shown while a progress box of long work was still up
        std::optional<dialogs::Answer> byDefault {};   // the answer Enter gives, when the box names one
    };

    ScriptedDialogs() { dialogs::setProvider(this); }
    ~ScriptedDialogs() override
    {
        dialogs::setProvider(nullptr);
        EXPECT_TRUE(m_messages.empty() && m_texts.empty() && m_print.empty() && m_colors.empty()
                    && m_fonts.empty() && m_modals.empty())
            << "scripted answers left unused";
    }

    void answerMessage(dialogs::Answer a) { m_messages.push_back(a); }
    // Boxes beyond the queued answers get this one (for a test where a box may or may not come).
    void answerEveryOtherMessage(dialogs::Answer a) { m_otherMessages = a; }
    // Text answers serve input boxes and the open, save and folder dialogs, in order asked.
    void answerText(std::optional<QString> a) { m_texts.push_back(std::move(a)); }
    void answerPrint(std::optional<dialogs::PrintChoice> a) { m_print.push_back(a); }
    void answerColor(std::optional<QColor> a) { m_colors.push_back(a); }
    // Printing goes to this PDF file.
    void setPrintOutput(const QString &pdfPath) { m_printOutput = pdfPath; }
    // Runs while the print dialog is up, on the printer it sets up (to choose a print queue,
    // or to take one away as the user looks at the dialog).
    void whilePrintDialogShows(std::function<void(QPrinter &)> action) { m_whilePrinting = std::move(action); }
    void answerFont(std::optional<dialogs::FontChoice> a) { m_fonts.push_back(std::move(a)); }
    // The handler drives the modal window and returns its result code.
    void onModal(std::function<int(QDialog *)> handler) { m_modals.push_back(std::move(handler)); }
    // Progress of long work is recorded ("progress", its label, as defaultText its maximum,
    // and as buttons OKCancel when it offers Cancel); with cancelAtStep >= 0 the user
    // presses Cancel when that step is reported.
    void cancelProgressAt(int step) { m_cancelProgressAt = step; }
    // The steps reported to the last progress shown.
    const std::vector<int> &progressSteps() const { return *m_progressSteps; }

    const std::vector<Shown> &shown() const { return m_shown; }
    std::vector<Shown> shownMessages() const
    {
        std::vector<Shown> out;
        for (const Shown &s : m_shown) {
            if (s.kind == QLatin1String("message"))
                out.push_back(s);
        }
        return out;
    }
    // The texts of the messages shown so far, one a message.
    QStringList messageTexts() const
    {
        QStringList texts;
        for (const Shown &s : shownMessages())
            texts << s.text;
        return texts;
    }
    void clear() { m_shown.clear(); }

    dialogs::Answer messageBox(const QString &text, dialogs::Buttons buttons, dialogs::Icon icon, const QString &title, QWidget *,
                               std::optional<dialogs::Answer> byDefault) override
    {
        m_shown.push_back({QStringLiteral("message"), text, title, icon, buttons, {}, *m_progressesUp > 0, byDefault});
        if (m_messages.empty() && m_otherMessages)
            return *m_otherMessages;
        if (m_messages.empty()) {
            ADD_FAILURE() << "unexpected message box: " << text.toStdString();
            return dialogs::Answer::Cancel;
        }
        const auto a = m_messages.front();
        m_messages.pop_front();
        return a;
    }
    std::optional<QString> inputBox(const QString &prompt, const QString &title, const QString &defaultText, QWidget *) override
    {
        m_shown.push_back({QStringLiteral("input"), prompt, title, dialogs::Icon::None, dialogs::Buttons::OKCancel, defaultText});
        return nextText(prompt);
    }
    std::optional<QString> openFile(const dialogs::FileRequest &r, QWidget *) override
    {
        m_shown.push_back({QStringLiteral("open"), r.filter, r.title, dialogs::Icon::None, dialogs::Buttons::OK, r.initialFile});
        return nextText(r.title);
    }
    std::optional<QString> saveFile(const dialogs::FileRequest &r, QWidget *) override
    {
        m_shown.push_back({QStringLiteral("save"), r.filter, r.title, dialogs::Icon::None, dialogs::Buttons::OK, r.initialFile});
        return nextText(r.title);
    }
    std::optional<QString> chooseFolder(const QString &title, const QString &initial, QWidget *) override
    {
        m_shown.push_back({QStringLiteral("folder"), {}, title, dialogs::Icon::None, dialogs::Buttons::OK, initial});
        return nextText(title);
    }
    std::optional<dialogs::PrintChoice> printDialog(QPrinter &printer, const dialogs::PrintRequest &r, QWidget *) override
    {
        if (!m_printOutput.isEmpty()) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(m_printOutput);
        }
        if (m_whilePrinting)
            m_whilePrinting(printer);
        m_shown.push_back({QStringLiteral("print"), {}, r.title, dialogs::Icon::None, dialogs::Buttons::OK, {}});
        if (m_print.empty()) {
            ADD_FAILURE() << "unexpected print dialog";
            return std::nullopt;
        }
        return takeFront(m_print);
    }
    std::optional<QColor> colorDialog(const QString &title, const QColor &initial, QWidget *) override
    {
        m_shown.push_back({QStringLiteral("color"), initial.name(), title, dialogs::Icon::None, dialogs::Buttons::OK, {}});
        if (m_colors.empty()) {
            ADD_FAILURE() << "unexpected colour dialog";
            return std::nullopt;
        }
        return takeFront(m_colors);
    }
    std::optional<dialogs::FontChoice> fontDialog(const QString &title, const dialogs::FontChoice &initial, QWidget *) override
    {
        m_shown.push_back({QStringLiteral("font"), initial.name, title, dialogs::Icon::None, dialogs::Buttons::OK, {}});
        if (m_fonts.empty()) {
            ADD_FAILURE() << "unexpected font dialog";
            return std::nullopt;
        }
        return takeFront(m_fonts);
    }
    int showModal(QDialog *dialog) override
    {
        m_shown.push_back({QStringLiteral("modal"), dialog->objectName(), dialog->windowTitle(), dialogs::Icon::None, dialogs::Buttons::OK, {}});
        if (m_modals.empty()) {
            ADD_FAILURE() << "unexpected modal window " << dialog->objectName().toStdString();
            return QDialog::Rejected;
        }
        auto handler = std::move(m_modals.front());
        m_modals.pop_front();
        return handler(dialog);
    }

    std::unique_ptr<dialogs::Progress> progress(const QString &label, int maximum, QWidget *, bool cancellable) override
    {
        m_shown.push_back({QStringLiteral("progress"), label, {}, dialogs::Icon::None,
                           cancellable ? dialogs::Buttons::OKCancel : dialogs::Buttons::OK, QString::number(maximum)});
        m_progressSteps->clear();
        return std::make_unique<ScriptedProgress>(m_cancelProgressAt, m_progressSteps, m_progressesUp);
    }

private:
    class ScriptedProgress final : public dialogs::Progress {
    public:
        ScriptedProgress(int cancelAt, std::shared_ptr<std::vector<int>> steps, std::shared_ptr<int> up)
            : m_cancelAt(cancelAt), m_steps(std::move(steps)), m_up(std::move(up))
        {
            ++*m_up;
        }
        ~ScriptedProgress() override { --*m_up; }
        bool setValue(int step) override
        {
            m_steps->push_back(step);
            if (m_cancelAt >= 0 && step >= m_cancelAt)
                m_cancelled = true;
            return !m_cancelled;
        }
        bool wasCanceled() const override { return m_cancelled; }

    private:
        int m_cancelAt;
        std::shared_ptr<std::vector<int>> m_steps;
        std::shared_ptr<int> m_up;
        bool m_cancelled = false;
    };

    template <typename T>
    static T takeFront(std::deque<T> &queue)
    {
        T value = std::move(queue.front());
        queue.pop_front();
        return value;
    }

    std::optional<QString> nextText(const QString &what)
    {
        if (m_texts.empty()) {
            ADD_FAILURE() << "unexpected dialog: " << what.toStdString();
            return std::nullopt;
        }
        return takeFront(m_texts);
    }

    std::vector<Shown> m_shown;
    QString m_printOutput;
    std::function<void(QPrinter &)> m_whilePrinting;
    std::deque<dialogs::Answer> m_messages;
    std::optional<dialogs::Answer> m_otherMessages;
    std::deque<std::optional<QString>> m_texts;
    std::deque<std::optional<dialogs::PrintChoice>> m_print;
    std::deque<std::optional<QColor>> m_colors;
    std::deque<std::optional<dialogs::FontChoice>> m_fonts;
    std::deque<std::function<int(QDialog *)>> m_modals;
    int m_cancelProgressAt = -1;
    std::shared_ptr<std::vector<int>> m_progressSteps = std::make_shared<std::vector<int>>();
    std::shared_ptr<int> m_progressesUp = std::make_shared<int>(0);   // progress boxes not yet taken down
};
