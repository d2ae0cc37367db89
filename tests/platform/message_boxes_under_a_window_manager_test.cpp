// Every message box opens at the size its own layout gives it, its text and its buttons inside
// the window the user sees, under a real window manager (twm on an X server of the test's
// own) on a 1024 x 768 screen and on a 1920 x 1080 screen at a scale factor of 2: once
// framed, a box is never smaller than its text and buttons, nor put into a scroll area.
#include "platform/Dialogs.h"
#include "platform/WindowFit.h"
#include "support/ChildProcess.h"
#include "support/OwnXServer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kChildTest = QStringLiteral("MessageBoxesUnderAWindowManager.DISABLED_BoxesOnTheXServerGiven");

// How long a box is given to be mapped, framed and laid out, and how long it must then keep
// its size to count as settled.
constexpr int kFramedWithinMs = 10000;
constexpr int kSettledMs = 400;

struct BoxCase {
    const char *kind;
    std::function<void()> show;
};

const QString kLongPath = QStringLiteral("/home/shared/scans/2024/invoices/received/a folder with a rather long name/doc.tif");

// The boxes of the issue that opened too small, and one short box of each kind.
std::vector<BoxCase> everyKind()
{
    return {
        {"short error", [] { dialogs::showError(QStringLiteral("The file \"/x.tif\" does not exist.")); }},
        {"long error", [] {
             dialogs::showError(QStringLiteral("Page 3 could not be read.\rThe file \"%1\" was written over by another "
                                               "program after it was opened: the pages it held then are no longer in it.")
                                    .arg(kLongPath));
         }},
        {"short question", [] { dialogs::askConfirmation(QStringLiteral("File already exist! Overwrite?")); }},
        {"long question", [] {
             dialogs::askConfirmation(QStringLiteral("The file \"%1\" belongs to the group \"staff\", of which you are not a "
                                                     "member. The saved file will belong to your own group, and the members "
                                                     "of \"staff\" may lose their access to it.\rDo you want to save anyway?")
                                          .arg(kLongPath));
         }},
        {"three-line question", [] {
             dialogs::askConfirmation(QStringLiteral("The format you have chosen does not support multi-page images.\r"
                                                     "All pages other than the first page will be discarded!\r"
                                                     "Do you want to continue?"),
                                      dialogs::Buttons::YesNoCancel);
         }},
        {"short notice", [] { dialogs::showInformation(QStringLiteral("Item added.")); }},
        {"long notice", [] {
             dialogs::showInformation(QStringLiteral("The folder of \"%1\" takes no new files, so the file was written over in "
                                                     "place instead of being replaced in one step: the save was not atomic. "
                                                     "Its old content was kept safe until the new one was written whole.")
                                          .arg(kLongPath));
         }},
        {"refusal without title or icon", [] {
             dialogs::msgBox(QStringLiteral("Image Sorvane does not support write functionality for \rEPS, ICO, PDF, RLE and "
                                            "WMF image formats.Please specify a new image format."));
         }},
        {"wire text refusal", [] {
             dialogs::showError(QStringLiteral("The password holds \"п\", which the archive server cannot take: it takes "
                                               "letters, digits and signs of the Windows-1252 character set only."));
         }},
    };
}

// What is wrong with how box is shown now; empty when its text and buttons lie inside it,
// each at least at the size it asks for.
QString faultsOf(QMessageBox &box)
{
    QStringList faults;
    if (box.findChild<QScrollArea *>())
        faults << QStringLiteral("its content was put in a scroll area");
    const QRect inside = box.rect();
    auto check = [&](QWidget *part, const QString &name, QSize needed) {
        const QRect at(part->mapTo(&box, QPoint(0, 0)), part->size());
        if (!part->isVisible() || !inside.contains(at))
            faults << QStringLiteral("%1 at %2,%3 %4x%5 lies outside the box of %6x%7")
                          .arg(name).arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height()).arg(inside.width()).arg(inside.height());
        if (part->width() < needed.width() || part->height() < needed.height())
            faults << QStringLiteral("%1 is %2x%3, less than the %4x%5 it needs")
                          .arg(name).arg(part->width()).arg(part->height()).arg(needed.width()).arg(needed.height());
    };
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    if (!label) {
        faults << QStringLiteral("no text");
    } else {
        const int textHeight = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        check(label, QStringLiteral("the text"), QSize(label->wordWrap() ? 0 : label->sizeHint().width(), textHeight));
    }
    const auto buttons = box.buttons();
    if (buttons.isEmpty())
        faults << QStringLiteral("no button");
    for (QAbstractButton *button : buttons)
        check(button, QStringLiteral("the button \"%1\"").arg(button->text()), button->minimumSizeHint());
    const QRect screen = box.screen()->availableGeometry();
    if (!screen.contains(box.frameGeometry()))
        faults << QStringLiteral("the box (%1,%2 %3x%4 with its frame) is not on the screen")
                      .arg(box.frameGeometry().x()).arg(box.frameGeometry().y())
                      .arg(box.frameGeometry().width()).arg(box.frameGeometry().height());
    return faults.join(QStringLiteral("; "));
}

// Shows the box of c, waits until the window manager has framed it and its size has settled,
// records what is wrong with it and closes it.
QString showAndInspect(const BoxCase &c)
{
    QString faults = QStringLiteral("the box never appeared framed");
    QElapsedTimer clock;
    clock.start();
    QSize lastSize;
    QElapsedTimer steady;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        const bool framed = box->isVisible() && box->windowHandle() && !box->windowHandle()->frameMargins().isNull();
        if (framed && box->size() != lastSize) {
            lastSize = box->size();
            steady.start();
        }
        if ((framed && steady.isValid() && steady.elapsed() >= kSettledMs) || clock.elapsed() > kFramedWithinMs) {
            if (framed)
                faults = faultsOf(*box);
            poll.stop();
            box->buttons().constFirst()->click();
        }
    });
    poll.start();
    c.show();
    return faults;
}

struct ScreenCase {
    const char *name;
    QSize size;
    const char *scale;
};

} // namespace

TEST(MessageBoxesUnderAWindowManager, EachKindShowsItsTextAndButtons)
{
    const ScreenCase screens[] = {{"1024 x 768", {1024, 768}, "1"}, {"1920 x 1080 at scale 2", {1920, 1080}, "2"}};
    for (const ScreenCase &screen : screens) {
        SCOPED_TRACE(screen.name);
        const OwnXServer server(screen.size);
        if (server.display().isEmpty())
            GTEST_SKIP() << "no X server could be started (Xvfb is not installed)";
        OwnWindowManager twm(server.display());
        if (!twm.running())
            GTEST_SKIP() << "twm is not installed or did not start: " << twm.output().toStdString();
        QProcessEnvironment on;
        on.insert(QStringLiteral("DISPLAY"), server.display());
        on.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        on.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(screen.scale));
        const ChildRun child = runTestInChild(kChildTest, on);
        EXPECT_TRUE(child.output.contains("[  PASSED  ] 1 test.")) << child.output.toStdString();
    }
}

// The boxes themselves, shown by the program's own dialogs on the X server the test above
// gives; never run on its own.
TEST(MessageBoxesUnderAWindowManager, DISABLED_BoxesOnTheXServerGiven)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "runs on the X server of EachKindShowsItsTextAndButtons";
    dialogs::setProvider(nullptr);
    const windowfit::EveryWindowFitsItsScreen fitting;
    for (const BoxCase &c : everyKind())
        EXPECT_EQ(showAndInspect(c).toStdString(), "") << c.kind;
}
