// File, Print to a CUPS queue that refuses jobs or goes away while the print dialog is up:
// the document is not printed, and the "Error" box says so, naming the printer and why.
#include "document/frmImgClnt.h"
#include "support/ChildProcess.h"
#include "support/DocumentFixtures.h"
#include "support/MainWindowFixture.h"
#include "support/PrintServer.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QPrinter>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The queue's name is used both to set up the CUPS queue and in the expected messages.
const QString kQueue = QStringLiteral("PDF");

// One scenario: its name, optional actions on the server before File, Print and while the dialog
// is up, and the message it expects.
struct QueueCase {
    const char *name;
    std::function<void(const PrintServer &)> beforePrint;          // before File, Print
    std::function<void(const PrintServer &)> whileDialogShows;     // as the user looks at the dialog
    QString message;                                                // "" when it prints
};

// Lets googletest print a case by its name in failure output.
void PrintTo(const QueueCase &c, std::ostream *out)
{
    *out << c.name;
}

class PrintQueue : public ::testing::TestWithParam<QueueCase> {};

} // namespace

TEST_P(PrintQueue, RefusedOrVanishedQueueIsReportedWithThePrinterAndTheReason)
{
    if (ranInChildProcess())
        return;
    const PrintServer server;
    // With no print server running, the test is skipped and the server's reason is reported.
    if (!server.running())
        GTEST_SKIP() << server.why().toStdString();
    server.useIt();
    ASSERT_TRUE(server.addQueue(kQueue));
    const QueueCase &c = GetParam();
    if (c.beforePrint)
        c.beforePrint(server);

    ScriptedDialogs script;
    auto window = shownMainWindow();
    const QString path = scratchPath(QStringLiteral("two.tif"));
    writeFaxTiff(path, 2);
    window->fnOpenImgFile(path);
    // Runs while the print dialog is up. The printer is chosen first, then the case may reject or
    // delete the queue before the job is sent.
    script.whilePrintDialogShows([&](QPrinter &printer) {
        printer.setPrinterName(kQueue);
        if (c.whileDialogShows)
            c.whileDialogShows(server);
    });
    // One copy of pages 1 to 2, collated and not reversed.
    script.answerPrint(dialogs::PrintChoice{1, 1, 2, 1, true, false});
    // The Error box is answered only in the cases that expect one.
    if (!c.message.isEmpty())
        script.answerMessage(dialogs::Answer::OK);
    window->mnuFilePrint_Click();

    const std::vector<ScriptedDialogs::Shown> messages = script.shownMessages();
    if (c.message.isEmpty()) {
        // A case with no message must raise no box and leave exactly one job on the queue.
        EXPECT_TRUE(messages.empty()) << messages.front().text.toStdString();
        EXPECT_EQ(server.jobs(kQueue), 1) << "the job did not reach the queue";
        return;
    }
    ASSERT_EQ(messages.size(), 1u) << "a lost print job was not reported";
    EXPECT_EQ(messages[0].title, "Error");
    EXPECT_EQ(messages[0].icon, dialogs::Icon::Exclamation);
    EXPECT_EQ(messages[0].text, c.message);
}

// Four cases: the queue refuses jobs from the start, it is deleted while the dialog is up, it
// starts refusing while the dialog is up, or it takes the job. Each case's name becomes the test's
// suffix.
INSTANTIATE_TEST_SUITE_P(
    RefusedVanishedOrTaking, PrintQueue,
    ::testing::Values(
        QueueCase{"Refusing", [](const PrintServer &s) { s.admin(QStringLiteral("cupsreject"), {kQueue}); }, {},
                  QStringLiteral("The printer \"PDF\" did not take the document: it does not accept jobs.")},
        QueueCase{"RemovedWhileTheDialogShows", {},
                  [](const PrintServer &s) { s.admin(QStringLiteral("lpadmin"), {QStringLiteral("-x"), kQueue}); },
                  QStringLiteral("The printer \"PDF\" did not take the document: The printer or class does not exist.")},
        QueueCase{"RefusingFromWhileTheDialogShows", {},
                  [](const PrintServer &s) { s.admin(QStringLiteral("cupsreject"), {kQueue}); },
                  QStringLiteral("The printer \"PDF\" did not take the document: it does not accept jobs.")},
        QueueCase{"Taking", {}, {}, {}}),
    [](const ::testing::TestParamInfo<QueueCase> &info) { return std::string(info.param.name); });
