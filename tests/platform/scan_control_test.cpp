/*
 * Tests ScanControl against SANE's test backend: device discovery, acquisition through a scripted
 * settings dialog, the format, size and resolution of delivered pages, the scan area in inches,
 * error mapping, refusal while busy, cancellation, responsiveness and source choice. The fixture
 * selects the test backend, opens a session, names test:0 in the registry, applies the test
 * device's defaults and sets a 10 by 20 mm area. ScanRecorder listens to PageScanned and finished
 * and keeps page numbers, images and the final Status. scan() queues an answer for the settings
 * dialog, turns the source UI on so Acquire shows that dialog, then spins the event loop until
 * finished arrives. A recorder must exist before Acquire, or early signals are lost.
 */
#include "platform/Registry.h"
#include "platform/scan/ScanControl.h"
#include "platform/scan/ScanSettingsDialog.h"
#include "platform/scan/SourceChooserDialog.h"
#include "support/ModalDriver.h"
#include "support/SaneTestBackend.h"
#include "support/ScriptedDialogs.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <sane/sane.h>

#include <functional>

namespace {

constexpr double kMmPerInch = 25.4;
// The source name as the settings dialog lists it; tests use it both with findText on the source
// combo and as the value of the "source" device option.
const QString kFeeder = QStringLiteral("Automatic Document Feeder");

// Records what an acquisition delivers.
struct ScanRecorder {
    // The connections are made here, so a recorder built after Acquire would miss pages or the
    // finished signal.
    explicit ScanRecorder(ScanControl &control)
        : control(control)
    {
        connections[0] = QObject::connect(&control, &ScanControl::PageScanned, [this](int number) {
            numbers.append(number);
            // The handle is read inside the slot, so each entry is the page that this signal
            // announced.
            pages.append(this->control.ScannedImageHandle());
            // A page arriving after finished fails the test, so finished must be the last signal
            // of an acquisition.
            EXPECT_FALSE(outcome.has_value()) << "a page after the end of the acquisition";
        });
        // The stored status is what waitFinished polls for; it stays empty if the acquisition
        // never started.
        connections[1] = QObject::connect(&control, &ScanControl::finished, [this](const Status &s) { outcome = s; });
    }
    // The lambdas capture this, and the control can outlive the recorder (the fixture's control
    // outlives one recorder per loop pass), so later signals must not reach a destroyed recorder.
    ~ScanRecorder()
    {
        for (const auto &c : connections)
            QObject::disconnect(c);
    }

    // Runs the event loop until finished has been seen or timeoutMs passes; false means it timed
    // out.
    bool waitFinished(int timeoutMs = 10000) { return spinUntil([this] { return outcome.has_value(); }, timeoutMs); }

    ScanControl &control;
    QList<int> numbers;
    QList<Raster> pages;
    std::optional<Status> outcome;
    // Index 0 holds the PageScanned connection, index 1 the finished connection.
    QMetaObject::Connection connections[2];
};

// What the scripted settings dialog is answered with; by default a flatbed scan at 254 dpi.
struct Choice {
    QString mode;              // as the settings dialog lists it
    // 254 dpi turns whole millimetres into whole pixels: 10 mm gives 10 × 254 / 25.4 = 100.
    int resolution = 254;
    QString source = QStringLiteral("Flatbed");
};

// Answers the settings dialog with the given choice and presses Scan.
void answerSettings(ScriptedDialogs &script, const Choice &choice)
{
    // The handler's return value is the dialog's result; a missing control rejects, so Acquire
    // fails instead of scanning with unset values.
    script.onModal([choice](QDialog *dialog) {
        EXPECT_EQ(dialog->objectName(), "dlgScanSettings");
        auto *mode = dialog->findChild<QComboBox *>("cboMode");
        auto *resolution = dialog->findChild<QSpinBox *>("spnResolution");
        auto *source = dialog->findChild<QComboBox *>("cboSource");
        if (!mode || !resolution || !source) {
            ADD_FAILURE() << "settings dialog lacks a control";
            return int(QDialog::Rejected);
        }
        // A mode the dialog does not list gives index -1, which would leave the combo with no
        // choice, so it is reported here.
        EXPECT_NE(mode->findText(choice.mode), -1) << choice.mode.toStdString();
        mode->setCurrentIndex(mode->findText(choice.mode));
        resolution->setValue(choice.resolution);
        source->setCurrentIndex(source->findText(choice.source));
        // The result comes from clicking Scan while the dialog runs, so the dialog's own button
        // handling decides it, not a returned constant.
        return driveModal(dialog, [dialog] { dialog->findChild<QPushButton *>("cmdScan")->click(); });
    });
}

class ScanControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useSaneTestBackend();
        ASSERT_TRUE(control.OpenSession().ok()) << control.ErrorString().toStdString();
        // ScanSource in the registry names the device to use; test:0 is the first of the backend's
        // two devices.
        ASSERT_TRUE(registry::setAppValue("ScanSource", "test:0").ok());
        useTestDeviceDefaults(control);
        // 10 mm by 20 mm at 254 dpi: 100 by 200 pixels.
        ASSERT_TRUE(control.SetScanArea(0, 0, 10 / kMmPerInch, 20 / kMmPerInch).ok());
    }

    // Scans through the settings dialog and waits for the end.
    void scan(const Choice &choice, ScanRecorder &recorder)
    {
        ScriptedDialogs script;
        answerSettings(script, choice);
        // With the source UI on, Acquire shows the settings dialog that the script answers.
        control.setShowSourceUI(true);
        // A successful Acquire only means the scan started; pages and the end come later as
        // signals.
        ASSERT_TRUE(control.Acquire().ok()) << control.LastError().description.toStdString();
        ASSERT_TRUE(recorder.waitFinished());
    }

    // Opened afresh in SetUp for every test.
    ScanControl control;
};

// No fixture here: SourcesDiscovered must be connected before OpenSession runs.
TEST(ScanControlSession, OpenSessionFindsTheTestDevices)
{
    useSaneTestBackend();
    ScanControl control;
    std::optional<int> discovered;
    QObject::connect(&control, &ScanControl::SourcesDiscovered, [&](int count) { discovered = count; });

    ASSERT_TRUE(control.OpenSession().ok());
    // The count is available as soon as OpenSession returns, while SourcesDiscovered comes later
    // through the event loop, hence the spin below.
    EXPECT_EQ(control.SourceAvailable(), 2);
    EXPECT_EQ(control.SourceName(), "test:0") << "without a choice the first device is used";
    ASSERT_TRUE(spinUntil([&] { return discovered.has_value(); }));
    EXPECT_EQ(*discovered, 2);
    // The registry keeps the number of devices found, as text.
    EXPECT_EQ(registry::appValue("ScanSourcesSeen"), "2");
}

TEST_F(ScanControlTest, FeederDeliversEveryPageInOrderAndEndsNormally)
{
    ScanRecorder recorder(control);
    // The test backend's feeder holds ten sheets.
    scan({QStringLiteral("Gray"), 25, kFeeder}, recorder);

    ASSERT_TRUE(recorder.outcome->ok()) << recorder.outcome->error().toStdString();
    // Page numbers start at 1 and follow the feeder's order.
    EXPECT_EQ(recorder.numbers, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    for (const Raster &page : recorder.pages)
        EXPECT_FALSE(page.isNull());
    // After a normal end both the control's error number and the SANE code are 0.
    EXPECT_EQ(control.LastError().number, 0);
    EXPECT_EQ(control.ErrorCode(), 0);
    EXPECT_FALSE(control.IsScanning());
}

TEST_F(ScanControlTest, FlatbedGivesOnePage)
{
    ScanRecorder recorder(control);
    scan({QStringLiteral("Gray")}, recorder);
    ASSERT_TRUE(recorder.outcome->ok());
    EXPECT_EQ(recorder.numbers, QList<int>{1});
}

// Each kind of scan is checked for the image format and bit depth it is delivered in; 16-bit grey
// arrives as 8-bit grayscale and 16-bit colour as RGB32 with 24 bits per pixel.
TEST_F(ScanControlTest, EachKindOfScanKeepsItsDepthSizeAndResolution)
{
    struct Case {
        const char *name;
        QString mode;
        QList<QPair<QString, QVariant>> options;
        QString picture;
        QImage::Format format;
        int bitsPerPixel;
        QRgb pixel;
    };
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    const Case cases[] = {
        {"line-art black", "Lineart", {}, "Solid black", QImage::Format_Mono, 1, black},
        {"line-art white", "Lineart", {}, "Solid white", QImage::Format_Mono, 1, white},
        {"grey", "Gray", {}, "Solid black", QImage::Format_Grayscale8, 8, black},
        {"16-bit grey", "Gray", {{"depth", 16}}, "Solid white", QImage::Format_Grayscale8, 8, white},
        {"colour", "Color", {}, "Solid white", QImage::Format_RGB32, 24, white},
        {"16-bit colour", "Color", {{"depth", 16}}, "Solid white", QImage::Format_RGB32, 24, white},
        {"three-pass colour", "Color", {{"three-pass", true}}, "Solid white", QImage::Format_RGB32, 24, white},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        control.SetDeviceOption("test-picture", c.picture);
        // Depth and three-pass are reset every pass because the backend keeps option values
        // between scans, so one case's 16-bit depth would otherwise carry into the next.
        control.SetDeviceOption("depth", c.mode == "Lineart" ? 1 : 8);
        control.SetDeviceOption("three-pass", false);
        for (const auto &[name, value] : c.options)
            control.SetDeviceOption(name, value);

        ScanRecorder recorder(control);
        scan({c.mode}, recorder);
        ASSERT_TRUE(recorder.outcome->ok()) << recorder.outcome->error().toStdString();
        ASSERT_EQ(recorder.pages.size(), 1);
        const Raster &page = recorder.pages.first();
        EXPECT_EQ(page.image.format(), c.format);
        EXPECT_EQ(page.bitsPerPixel, c.bitsPerPixel);
        // 100 by 200 pixels come from SetUp's 10 by 20 mm at Choice's default 254 dpi.
        EXPECT_EQ(page.width(), 100);
        EXPECT_EQ(page.height(), 200);
        EXPECT_EQ(page.resolutionUnit, 2);
        EXPECT_DOUBLE_EQ(page.resolutionX, 254);
        EXPECT_DOUBLE_EQ(page.resolutionY, 254);
        EXPECT_EQ(page.image.pixel(0, 0), c.pixel);
        // Both corners are checked, so the whole page, not only its first byte, carries the
        // picture.
        EXPECT_EQ(page.image.pixel(99, 199), c.pixel);
        if (c.format == QImage::Format_Mono) {
            // Line-art pages use index 0 for white and index 1 for black.
            EXPECT_EQ(page.image.colorTable(), (QList<QRgb>{white, black}));
        }
    }
}

// With the planes arriving in G, B, R order the assembled image must still equal a single-pass
// scan of the same pattern.
TEST_F(ScanControlTest, ThreePassColourMatchesSinglePass)
{
    control.SetDeviceOption("test-picture", "Color pattern");
    auto scanColour = [this] {
        ScanRecorder recorder(control);
        scan({QStringLiteral("Color")}, recorder);
        EXPECT_EQ(recorder.pages.size(), 1);
        return recorder.pages.value(0).image;
    };
    const QImage single = scanColour();
    control.SetDeviceOption("three-pass", true);
    control.SetDeviceOption("three-pass-order", "GBR");
    const QImage threePass = scanColour();

    ASSERT_FALSE(single.isNull());
    // Without this the equality below could pass on two blank pages.
    EXPECT_NE(single.pixel(0, 0), single.pixel(99, 199)) << "a pattern, not a plain page";
    EXPECT_EQ(threePass, single);
}

TEST_F(ScanControlTest, PageOfUnknownHeightIsReadToItsEnd)
{
    // A hand scanner reports no line count and a fixed width of 11 cm.
    control.SetDeviceOption("hand-scanner", true);
    ScanRecorder recorder(control);
    scan({QStringLiteral("Gray"), 100}, recorder);
    ASSERT_TRUE(recorder.outcome->ok());
    ASSERT_EQ(recorder.pages.size(), 1);
    // 11 cm at 100 dpi: 110 / 25.4 × 100 = 433.07, so 433 pixels.
    EXPECT_EQ(recorder.pages.first().width(), 433);
    // The height is not known in advance, only that reading to the end gave some lines.
    EXPECT_GT(recorder.pages.first().height(), 0);
}

TEST_F(ScanControlTest, ScanAreaRoundTripsInInches)
{
    // The other device: the test backend keeps option values for the life of the
    // process, and the other tests change those of test:0.
    ASSERT_TRUE(registry::setAppValue("ScanSource", "test:1").ok());
    // Created after the registry names test:1, so it works with the second device.
    ScanControl fresh;
    double left = -1, top = -1, right = -1, bottom = -1;
    ASSERT_TRUE(fresh.GetScanArea(left, top, right, bottom).ok());
    // The test device starts at 0, 0 to 80 mm, 100 mm.
    EXPECT_NEAR(left, 0, 1e-9);
    EXPECT_NEAR(top, 0, 1e-9);
    EXPECT_NEAR(right, 80 / kMmPerInch, 1e-4);
    EXPECT_NEAR(bottom, 100 / kMmPerInch, 1e-4);

    ASSERT_TRUE(fresh.SetScanArea(0.5, 0.25, 3.75, 5.5).ok());
    ASSERT_TRUE(fresh.GetScanArea(left, top, right, bottom).ok());
    // Exact equality: the inches given come back unchanged.
    EXPECT_EQ(left, 0.5);
    EXPECT_EQ(top, 0.25);
    EXPECT_EQ(right, 3.75);
    EXPECT_EQ(bottom, 5.5);
    float l = 0, t = 0, r = 0, b = 0;
    // The float overload reports the same area.
    ASSERT_TRUE(fresh.GetScanArea(l, t, r, b).ok());
    EXPECT_EQ(r, 3.75f);

    // Left 2 is past right 1; the device refuses it with SANE_STATUS_INVAL, mapped to
    // kDeviceError.
    EXPECT_FALSE(fresh.SetScanArea(2, 0, 1, 1).ok()) << "an inverted area";
    EXPECT_EQ(fresh.LastError().number, ScanError::kDeviceError);
    EXPECT_EQ(fresh.ErrorCode(), SANE_STATUS_INVAL);
    ASSERT_TRUE(fresh.GetScanArea(left, top, right, bottom).ok());
    EXPECT_EQ(right, 3.75) << "the refused area changed nothing";
}

TEST_F(ScanControlTest, ScanAreaDecidesThePageSize)
{
    // 5 to 35 mm wide and 10 to 20 mm high: 30 mm × 127 / 25.4 = 150 pixels and 10 mm gives 50.
    ASSERT_TRUE(control.SetScanArea(5 / kMmPerInch, 10 / kMmPerInch, 35 / kMmPerInch, 20 / kMmPerInch).ok());
    ScanRecorder recorder(control);
    scan({QStringLiteral("Gray"), 127}, recorder);
    ASSERT_EQ(recorder.pages.size(), 1);
    EXPECT_EQ(recorder.pages.first().width(), 150) << "30 mm at 127 dpi";
    EXPECT_EQ(recorder.pages.first().height(), 50) << "10 mm at 127 dpi";
}

// The handler only inspects and rejects, so Acquire fails and nothing is scanned.
TEST_F(ScanControlTest, SettingsDialogOffersTheDevicesChoices)
{
    ScriptedDialogs script;
    script.onModal([](QDialog *dialog) {
        EXPECT_EQ(dialog->windowTitle(), "   Scan Settings");
        QStringList modes, sources;
        for (int i = 0; i < dialog->findChild<QComboBox *>("cboMode")->count(); ++i)
            modes << dialog->findChild<QComboBox *>("cboMode")->itemText(i);
        for (int i = 0; i < dialog->findChild<QComboBox *>("cboSource")->count(); ++i)
            sources << dialog->findChild<QComboBox *>("cboSource")->itemText(i);
        EXPECT_EQ(modes, (QStringList{"Lineart", "Gray", "Color"})) << "line-art as 1-bit grey";
        EXPECT_EQ(sources, (QStringList{"Flatbed", kFeeder}));
        auto *resolution = dialog->findChild<QSpinBox *>("spnResolution");
        EXPECT_EQ(resolution->minimum(), 1);
        EXPECT_EQ(resolution->maximum(), 1200);
        // The right edge shows SetUp's 10 mm as 0.394 in; its maximum is 200 mm, 7.874 in.
        EXPECT_NEAR(dialog->findChild<QDoubleSpinBox *>("spnRight")->value(), 10 / kMmPerInch, 0.005);
        EXPECT_NEAR(dialog->findChild<QDoubleSpinBox *>("spnRight")->maximum(), 200 / kMmPerInch, 0.005);
        return int(QDialog::Rejected);
    });
    control.setShowSourceUI(true);
    EXPECT_FALSE(control.Acquire().ok());
}

// Returning Accepted without pressing Scan still starts a scan with the values edited in the
// dialog.
TEST_F(ScanControlTest, AreaChangedInTheSettingsDialogIsKept)
{
    ScriptedDialogs script;
    script.onModal([](QDialog *dialog) {
        dialog->findChild<QSpinBox *>("spnResolution")->setValue(100);
        dialog->findChild<QDoubleSpinBox *>("spnRight")->setValue(2);
        dialog->findChild<QDoubleSpinBox *>("spnBottom")->setValue(1);
        return int(QDialog::Accepted);
    });
    control.setShowSourceUI(true);
    ScanRecorder recorder(control);
    ASSERT_TRUE(control.Acquire().ok());
    ASSERT_TRUE(recorder.waitFinished());
    double left, top, right, bottom;
    ASSERT_TRUE(control.GetScanArea(left, top, right, bottom).ok());
    // The dialog's edited area is written back to the control and outlives the acquisition.
    EXPECT_EQ(right, 2);
    EXPECT_EQ(bottom, 1);
    ASSERT_EQ(recorder.pages.size(), 1);
    // 2 inches is 50.8 mm; the test device works in whole millimetres.
    EXPECT_NEAR(recorder.pages.first().width(), 200, 4);
    EXPECT_NEAR(recorder.pages.first().height(), 100, 4);
}

// Cancelling the dialog ends Acquire at once with a quiet error and no signals.
TEST_F(ScanControlTest, CancelledSettingsDialogIsQuietAndScansNothing)
{
    ScriptedDialogs script;
    script.onModal([](QDialog *dialog) {
        return driveModal(dialog, [dialog] { dialog->findChild<QPushButton *>("cmdCancel")->click(); });
    });
    control.setShowSourceUI(true);
    ScanRecorder recorder(control);

    const Status status = control.Acquire();
    EXPECT_FALSE(status.ok());
    // kCancelled is quiet: it has no user message, so nothing needs to be shown.
    EXPECT_EQ(control.LastError().number, ScanControl::kCancelled);
    EXPECT_EQ(control.LastError().source, "ScanControl.Twain.1");
    EXPECT_TRUE(control.LastError().isQuiet());
    EXPECT_EQ(control.LastError().userMessage(), "");
    EXPECT_FALSE(control.IsScanning());
    // Spinning 200 ms gives any stray signal time to arrive before asserting that none came.
    spinUntil([] { return false; }, 200);
    EXPECT_TRUE(recorder.pages.isEmpty());
    EXPECT_FALSE(recorder.outcome.has_value()) << "nothing was started, so nothing finishes";
}

TEST_F(ScanControlTest, DeviceErrorsCarrySanesStatusAndText)
{
    struct Case {
        const char *name;
        QString device;
        QString option;
        QVariant value;
    };
    // All three failures surface from SANE as SANE_STATUS_INVAL.
    const Case cases[] = {
        {"device that does not exist", "test:99", {}, {}},
        {"value the device refuses", "test:0", "test-picture", "Polka dots"},
        {"option the device lacks", "test:0", "no-such-option", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(registry::setAppValue("ScanSource", c.device).ok());
        ScanControl failing;
        // The defaults run on the failing control, so a failure comes only from the case's own
        // device or option.
        useTestDeviceDefaults(failing);
        if (!c.option.isEmpty())
            failing.SetDeviceOption(c.option, c.value);
        ScanRecorder recorder(failing);
        ASSERT_TRUE(failing.Acquire().ok()) << "the device is only reached on the SANE thread";
        ASSERT_TRUE(recorder.waitFinished());
        EXPECT_FALSE(recorder.outcome->ok());
        EXPECT_TRUE(recorder.pages.isEmpty());
        EXPECT_EQ(failing.LastError().number, ScanControl::kDeviceError);
        EXPECT_EQ(failing.LastError().source, "ScanControl.Twain.1");
        EXPECT_EQ(failing.ErrorCode(), SANE_STATUS_INVAL);
        EXPECT_EQ(failing.ErrorString(), "Invalid argument");
        // The user message is "Error <SANE code>: <SANE text>"; SANE_STATUS_INVAL is 4 in SANE.
        EXPECT_EQ(failing.LastError().userMessage(), "Error 4: Invalid argument");
        EXPECT_FALSE(failing.IsScanning());
    }
}

// With the source UI on, the device's options are needed before the dialog, so a missing device
// fails Acquire itself and finished never comes.
TEST_F(ScanControlTest, SettingsDialogOfAMissingDeviceFailsAcquireAtOnce)
{
    ASSERT_TRUE(registry::setAppValue("ScanSource", "test:99").ok());
    control.setShowSourceUI(true);
    ScanRecorder recorder(control);
    EXPECT_FALSE(control.Acquire().ok()) << "the dialog needs the device's options first";
    EXPECT_EQ(control.LastError().userMessage(), "Error 4: Invalid argument");
    EXPECT_FALSE(control.IsScanning());
    spinUntil([] { return false; }, 100);
    EXPECT_FALSE(recorder.outcome.has_value());
}

// Device errors keep SANE's code and sane_strstatus text, and their description appends the detail
// in brackets; cancelled and good statuses give an empty message.
TEST(ScanErrors, SaneStatusesMapToTheControlsErrors)
{
    struct Case {
        SANE_Status status;
        int number;
        QString message;
    };
    const Case cases[] = {
        {SANE_STATUS_JAMMED, ScanError::kDeviceError, "Error 6: Document feeder jammed"},
        {SANE_STATUS_NO_DOCS, ScanError::kDeviceError, "Error 7: Document feeder out of documents"},
        {SANE_STATUS_COVER_OPEN, ScanError::kDeviceError, "Error 8: Scanner cover is open"},
        {SANE_STATUS_IO_ERROR, ScanError::kDeviceError, "Error 9: Error during device I/O"},
        {SANE_STATUS_CANCELLED, ScanError::kCancelled, ""},
        {SANE_STATUS_GOOD, ScanError::kNone, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        const ScanError e = ScanError::fromSaneStatus(c.status, "detail");
        EXPECT_EQ(e.number, c.number);
        EXPECT_EQ(e.userMessage(), c.message);
        if (c.number == ScanError::kDeviceError) {
            EXPECT_EQ(e.errorCode, int(c.status));
            EXPECT_EQ(e.errorString, QString::fromLocal8Bit(sane_strstatus(c.status)));
            EXPECT_EQ(e.description, c.message + " (detail)");
        }
    }
    EXPECT_TRUE(ScanError::cancelled().isQuiet());
    // failure() uses its text unchanged as the user message.
    EXPECT_EQ(ScanError::failure("No scanner was found").userMessage(), "No scanner was found");
}

TEST_F(ScanControlTest, SecondAcquireWhileScanningIsRefused)
{
    // The delay is in microseconds (200000 is 200 ms below); 100 ms keeps the first scan running
    // while the second Acquire is tried.
    control.SetDeviceOption("read-delay-duration", 100000);
    ScanRecorder recorder(control);
    ASSERT_TRUE(control.Acquire().ok());
    // The second call is refused with SANE_STATUS_DEVICE_BUSY while the first acquisition carries
    // on and ends normally.
    EXPECT_FALSE(control.Acquire().ok());
    EXPECT_EQ(control.ErrorCode(), SANE_STATUS_DEVICE_BUSY);
    EXPECT_EQ(control.ErrorString(), "Device busy");
    ASSERT_TRUE(recorder.waitFinished());
    EXPECT_TRUE(recorder.outcome->ok());
    EXPECT_EQ(recorder.pages.size(), 1);
}

TEST_F(ScanControlTest, WindowStaysResponsiveDuringASlowScan)
{
    // 30 by 40 mm of grey at 254 dpi is two of the backend's buffers, 200 ms apart.
    ASSERT_TRUE(control.SetScanArea(0, 0, 30 / kMmPerInch, 40 / kMmPerInch).ok());
    control.SetDeviceOption("resolution", 254);
    control.SetDeviceOption("read-delay-duration", 200000);
    ScanRecorder recorder(control);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // The 10 ms timer counts event loop turns; at least 10 ticks over the 300 ms or more of the
    // scan show the loop was not blocked.
    timer.start(10);

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(control.Acquire().ok());
    // Acquire must return well before the first 200 ms read finishes.
    EXPECT_LT(clock.elapsed(), 150) << "Acquire returns at once";
    EXPECT_TRUE(control.IsScanning());
    ASSERT_TRUE(recorder.waitFinished());
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_GE(ticks, 10) << "the timer kept ticking while the scan ran";
    ASSERT_EQ(recorder.pages.size(), 1);
    // 30 mm at 254 dpi is 300 pixels.
    EXPECT_EQ(recorder.pages.first().width(), 300);
}

TEST_F(ScanControlTest, CancelStopsAFeederScanQuietly)
{
    control.SetDeviceOption("source", kFeeder);
    control.SetDeviceOption("resolution", 25);
    control.SetDeviceOption("read-delay-duration", 100000);
    ScanRecorder recorder(control);
    // Connected after the recorder, so the recorder sees each page before Cancel is called from
    // the first page's handler.
    QObject::connect(&control, &ScanControl::PageScanned, &control, [this] { control.Cancel(); });

    ASSERT_TRUE(control.Acquire().ok());
    ASSERT_TRUE(recorder.waitFinished());
    EXPECT_FALSE(recorder.outcome->ok());
    EXPECT_EQ(control.LastError().number, ScanControl::kCancelled);
    EXPECT_GE(recorder.pages.size(), 1);
    // Fewer than the feeder's ten sheets shows the cancel stopped the feed.
    EXPECT_LT(recorder.pages.size(), 10);
}

TEST_F(ScanControlTest, PagesWaitWhileTheHandlerOfThePageBeforeRuns)
{
    control.SetDeviceOption("source", kFeeder);
    control.SetDeviceOption("resolution", 25);
    ScanRecorder recorder(control);
    bool inHandler = false;
    int overlaps = 0;
    QObject::connect(&control, &ScanControl::PageScanned, &control, [&](int number) {
        // Counts a later page delivered while page 1's handler is still inside its nested loop.
        overlaps += inHandler;
        if (number == 1) {
            // A box shown from the handler runs a nested event loop while more pages arrive.
            inHandler = true;
            spinUntil([] { return false; }, 300);
            inHandler = false;
        }
    });
    ASSERT_TRUE(control.Acquire().ok());
    ASSERT_TRUE(recorder.waitFinished());
    EXPECT_EQ(overlaps, 0);
    // Held pages are delivered after the handler returns, all ten and in order.
    EXPECT_EQ(recorder.numbers, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(ScanControlTest, SelectSourceRemembersTheChoice)
{
    ScriptedDialogs script;
    script.onModal([](QDialog *dialog) {
        EXPECT_EQ(dialog->objectName(), "dlgSelectSource");
        EXPECT_EQ(dialog->windowTitle(), "   Select Source");
        auto *list = dialog->findChild<QListWidget *>("lstSources");
        EXPECT_EQ(list->count(), 2);
        // Each list item carries the device name in Qt::UserRole, and the row for the remembered
        // device starts selected.
        EXPECT_EQ(list->currentItem()->data(Qt::UserRole).toString(), "test:0") << "the remembered device is selected";
        list->setCurrentRow(1);
        return driveModal(dialog, [dialog] { dialog->findChild<QPushButton *>("cmdOK")->click(); });
    });
    ASSERT_TRUE(control.SelectSource().ok());
    // Pressing OK saves the chosen device to the registry and makes it the control's source.
    EXPECT_EQ(registry::appValue("ScanSource"), "test:1");
    EXPECT_EQ(control.SourceName(), "test:1");

    script.onModal([](QDialog *dialog) {
        dialog->findChild<QListWidget *>("lstSources")->setCurrentRow(0);
        return int(QDialog::Rejected);
    });
    // Rejecting ends with kCancelled even though another row was selected, and the saved device
    // stays.
    EXPECT_FALSE(control.SelectSource().ok());
    EXPECT_EQ(control.LastError().number, ScanControl::kCancelled);
    EXPECT_EQ(registry::appValue("ScanSource"), "test:1") << "a cancelled choice changes nothing";
}

} // namespace
