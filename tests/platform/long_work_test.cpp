// Long work runs on a worker while the window waits for it alive: timers fire and the
// window paints, a progress box shows once it lasts, no other window takes input, and a
// cancellable piece of work can be dropped at once.
#include "platform/LongWork.h"
#include "platform/Screen.h"
#include "support/Sanitizers.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Counts the ticks of a 5 ms timer while it lives.
class Ticker {
public:
    Ticker()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++ticks; });
        m_timer.start(5);
    }
    int ticks = 0;

private:
    QTimer m_timer;
};

const QString kLabel = QStringLiteral("Changing the page...");

// Counts the key presses and releases a widget gets.
class KeyCounter final : public QObject {
public:
    KeyCounter(int &presses, int &releases) : m_presses(presses), m_releases(releases) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++m_presses;
        else if (event->type() == QEvent::KeyRelease)
            ++m_releases;
        return false;
    }

private:
    int &m_presses;
    int &m_releases;
};

struct BoxCase {
    const char *name;
    bool cancellable;
    dialogs::Buttons buttons;
};

class LongWorkBox : public ::testing::TestWithParam<BoxCase> {};

} // namespace

TEST(LongWork, WorkDoneInAMomentShowsNoBox)
{
    ScriptedDialogs script;
    const std::optional<int> result = longwork::run<int>([] { return 42; }, {kLabel, true});
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(script.shown().empty());
    EXPECT_EQ(screen::mousePointer(), screen::Default);
}

TEST_P(LongWorkBox, LongWorkKeepsTheWindowAliveWithTheBusyPointerAndAProgressBox)
{
    ScriptedDialogs script;
    Ticker ticker;
    int pointer = screen::Default;
    QObject context;
    QTimer::singleShot(100, &context, [&] { pointer = screen::mousePointer(); });
    const std::optional<int> result = longwork::run<int>([] {
        std::this_thread::sleep_for(700ms);
        return 7;
    }, {kLabel, GetParam().cancellable});

    EXPECT_EQ(result, 7);
    EXPECT_GT(ticker.ticks, 20) << "timers kept firing while the work ran";
    EXPECT_EQ(pointer, screen::Hourglass);
    EXPECT_EQ(screen::mousePointer(), screen::Default);
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].kind, "progress");
    EXPECT_EQ(script.shown()[0].text, kLabel);
    EXPECT_EQ(script.shown()[0].buttons, GetParam().buttons) << "Cancel only where the work can be dropped";
}

INSTANTIATE_TEST_SUITE_P(Table, LongWorkBox,
                         ::testing::Values(BoxCase{"Cancellable", true, dialogs::Buttons::OKCancel},
                                           BoxCase{"ToItsEnd", false, dialogs::Buttons::OK}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LongWork, CancelDropsTheWorkAtOnceAndItEndsUnseen)
{
    ScriptedDialogs script;
    script.cancelProgressAt(0);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    QElapsedTimer clock;
    clock.start();
    const std::optional<int> result = longwork::run<int>([ended] {
        std::this_thread::sleep_for(1500ms);
        *ended = true;
        return 1;
    }, {kLabel, true});

    EXPECT_FALSE(result.has_value());
    EXPECT_LT(clock.elapsed(), 1200) << "the wait ended with the Cancel, not with the work";
    EXPECT_FALSE(*ended);
    longwork::finishDropped();
    EXPECT_TRUE(*ended);
}

TEST(LongWork, NoWindowButTheBoxTakesInputMeanwhileAndAllDoAfter)
{
    ScriptedDialogs script;
    QPushButton button(QStringLiteral("Apply"));
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });

    QTimer::singleShot(150, &button, [&] {
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::keyClick(&button, Qt::Key_Space);
    });
    longwork::runJob([] { std::this_thread::sleep_for(500ms); }, {kLabel, false});
    EXPECT_EQ(clicks, 0) << "the click and the key waited out the work";

    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST(LongWork, TheProgressBoxOfTheCallerKeepsItsCancel)
{
    QWidget owner;
    owner.show();
    const std::unique_ptr<dialogs::Progress> steps = dialogs::provider().progress(QStringLiteral("Saving..."), 4, &owner);
    auto *box = qobject_cast<QProgressDialog *>(steps->box());
    ASSERT_NE(box, nullptr);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    auto *cancel = box->findChild<QPushButton *>();
    ASSERT_NE(cancel, nullptr);
    QTimer::singleShot(150, cancel, [cancel] { QTest::mouseClick(cancel, Qt::LeftButton); });

    longwork::runJob([] { std::this_thread::sleep_for(400ms); }, {QString(), false, steps.get()});

    EXPECT_TRUE(steps->wasCanceled()) << "the caller learns of it at its next step";
}

TEST(LongWork, AFailureOfTheWorkReachesTheCaller)
{
    ScriptedDialogs script;
    EXPECT_THROW(longwork::run<int>([]() -> int {
        std::this_thread::sleep_for(100ms);
        throw std::runtime_error("no room");
    }, {kLabel, false}), std::runtime_error);
}

// A key let go while the work runs reaches the window it went down in (a Shift released
// meanwhile is not left held); the presses and clicks meanwhile are dropped.
TEST(LongWork, AKeyLetGoMeanwhileIsNeverDropped)
{
    ScriptedDialogs script;
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int presses = 0;
    int releases = 0;
    KeyCounter counter(presses, releases);
    window.installEventFilter(&counter);

    QTimer::singleShot(100, &window, [&] {
        QTest::keyPress(&window, Qt::Key_A);
        QTest::keyRelease(&window, Qt::Key_Shift);
    });
    longwork::runJob([] { std::this_thread::sleep_for(400ms); }, {kLabel, false});
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(releases, 1);
}

// Escape in the progress box cancels the work, as its Cancel button does.
TEST(LongWork, EscapeInTheProgressBoxCancels)
{
    QWidget owner;
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    QElapsedTimer clock;
    clock.start();
    bool escaped = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        // The key goes to the box once it is up and has become the active window.
        auto *box = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
        if (!box || escaped || !box->isVisible() || !box->isActiveWindow())
            return;
        escaped = true;
        QTest::keyClick(box, Qt::Key_Escape);
    });
    look.start(20);
    const std::optional<int> result = longwork::run<int>([] {
        std::this_thread::sleep_for(3000ms);
        return 1;
    }, {kLabel, true});
    look.stop();

    EXPECT_TRUE(escaped) << "the box was shown";
    EXPECT_FALSE(result.has_value());
    EXPECT_LT(clock.elapsed(), 2500) << "the wait ended with the Escape, not with the work";
    longwork::finishDropped();
}

// The window keeps turning from the start of the work to its end: no pause before the wait
// begins, and none after the work ended.
TEST(LongWork, TheWindowTurnsFromTheStartOfTheWorkToItsEnd)
{
    ScriptedDialogs script;
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    ticker.start(5);
    sinceTick.start();
    longwork::runJob([] { std::this_thread::sleep_for(300ms); }, {kLabel, false});
    longestGap = std::max(longestGap, sinceTick.elapsed());
    EXPECT_LT(longestGap, 45 * kSanitizerSlowdown);
}
