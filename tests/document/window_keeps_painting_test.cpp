// Long work of the editing tools, of saving and of printing runs off the window's thread:
// while a page large enough to take a while is worked, the event loop keeps turning (timers
// fire, the window paints), and the outcome is the one the work always had.
#include "common/modVars.h"
#include "document/frmImgClnt.h"
#include "platform/LongWork.h"
#include "platform/codec/ImageCodec.h"
#include "platform/TiffFixtures.h"
#include "platform/view/ImageView.h"
#include "support/DocumentDialogDrivers.h"
#include "support/DocumentFixtures.h"
#include "support/ModalDriver.h"
#include "support/Sanitizers.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"
#include "tools/ToolsFixture.h"
#include "tools/frmImgColDep.h"
#include "tools/frmImgProc.h"
#include "tools/frmImgSize.h"

#include <QApplication>
#include <QComboBox>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

class WindowKeepsPainting;

void choose(QComboBox *list, const QString &item)
{
    list->setCurrentIndex(list->findText(item));
}

// An uncompressed TIFF of several pages of colour noise.
bool writeNoiseTiff(const QString &path, int pages, int width, int height)
{
    const QImage noise = colourNoise(width, height);
    using namespace fixtures;
    return writeWithLibtiff(path, pages, [&](TIFF *tif, int) {
        baseTags(tif, quint32(width), quint32(height), 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, 64);
        return writeRows(tif, quint32(height), size_t(width) * 3, [&](int y, uchar *row) {
            const QRgb *line = reinterpret_cast<const QRgb *>(noise.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                row[x * 3] = uchar(qRed(line[x]));
                row[x * 3 + 1] = uchar(qGreen(line[x]));
                row[x * 3 + 2] = uchar(qBlue(line[x]));
            }
        });
    });
}

// A pause of the window's thread longer than this shows as a freeze (the sanitizers slow
// every step, the window's own included).
constexpr qint64 kLongestPauseMs = 100 * kSanitizerSlowdown;

struct Path {
    const char *name;
    // Opens the page and scripts what the user answers.
    std::function<void(WindowKeepsPainting &)> arrange;
    // What the user starts; the ticks are counted over the long work (over Apply alone in a
    // dialog, whose preview has its own worker).
    std::function<void(WindowKeepsPainting &)> act;
    // The outcome the work always had.
    std::function<void(WindowKeepsPainting &)> check;
};

void PrintTo(const Path &p, std::ostream *os)
{
    *os << p.name;
}

class WindowKeepsPainting : public ToolsFixture, public ::testing::WithParamInterface<Path> {
public:
    using ToolsFixture::main;
    using ToolsFixture::script;
    using ToolsFixture::window;

    void TearDown() override
    {
        // Work that was cancelled ends before the next test.
        longwork::finishDropped();
    }

    // Opens a page of colour noise of the given size, written quickly as BMP.
    void openNoise(int width, int height)
    {
        const QString path = scratchPath(QStringLiteral("noise.bmp"));
        ASSERT_TRUE(colourNoise(width, height).save(path, "BMP"));
        window->fnOpenImgFile(path);
        ASSERT_EQ(window->ixMain()->ImageWidth(), width);
    }
    // Presses Apply of the modal tools dialog once its fields are set.
    template <typename Dialog>
    void applyWith(std::function<void(Dialog &)> set = {})
    {
        script.onModal([this, set](QDialog *d) {
            auto *dialog = static_cast<Dialog *>(d);
            if (set)
                set(*dialog);
            return driveModal(d, [this, dialog] { countTicksOver([dialog] { dialog->cmdApply->click(); }); });
        });
    }
    // Ticks a 5 ms timer over work and notes the longest time the window's thread went
    // without a tick: from the start to the first tick, between two, and from the last to
    // the end. A dialog the work opens first is answered before the clock starts: the work
    // is what the user waits for.
    void countTicksOver(const std::function<void()> &work)
    {
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            ++ticks;
            longestGapMs = std::max(longestGapMs, m_sinceTick.restart());
        });
        ticker.start(5);
        m_sinceTick.start();
        work();
        longestGapMs = std::max(longestGapMs, m_sinceTick.elapsed());
        ticker.stop();
    }
    // The dialog has been answered: what follows is the work.
    void dialogAnswered()
    {
        longestGapMs = 0;
        m_sinceTick.start();
    }
    // The save-as dialog answered as saveAsWith answers it.
    std::function<int(QDialog *)> answeredSaveAs(std::function<int(QDialog *)> answer)
    {
        return [this, answer = std::move(answer)](QDialog *dialog) {
            const int result = answer(dialog);
            dialogAnswered();
            return result;
        };
    }

    int ticks = 0;
    qint64 longestGapMs = 0;

private:
    QElapsedTimer m_sinceTick;
};

const Path kPaths[] = {
    {"EffectApply",
     [](WindowKeepsPainting &t) {
         // A palette page stays a palette page: the result's entries are chosen afresh.
         t.openNoise(1200, 900);
         ASSERT_TRUE(t.main().ColorDepth(8, 0, 0));
         t.applyWith<frmImgProc>();
     },
     [](WindowKeepsPainting &t) { t.window->mnuToolsBlur_Click(); },
     [](WindowKeepsPainting &t) {
         EXPECT_EQ(t.main().BitsPerPixel(), 8);
         EXPECT_TRUE(modVars.ImageModified && modVars.PageModified);
     }},
    {"ColourDepthApply",
     [](WindowKeepsPainting &t) {
         t.openNoise(800, 600);
         t.applyWith<frmImgColDep>([](frmImgColDep &d) {
             choose(d.cmbBitsPixel, QStringLiteral("8"));
             choose(d.cmbPalette, QStringLiteral("0 - Optimized"));
             choose(d.cmbDither, QStringLiteral("0 - None"));
         });
     },
     [](WindowKeepsPainting &t) { t.window->mnuToolsDepth_Click(); },
     [](WindowKeepsPainting &t) {
         EXPECT_EQ(t.main().BitsPerPixel(), 8);
         EXPECT_TRUE(modVars.ImageModified && modVars.PageModified);
     }},
    {"ResizeApply",
     [](WindowKeepsPainting &t) {
         // A palette page stays a palette page: its entries are chosen afresh at the new size.
         t.openNoise(600, 450);
         ASSERT_TRUE(t.main().ColorDepth(8, 0, 0));
         t.script.answerMessage(dialogs::Answer::Yes);   // the larger width may take long
         t.applyWith<frmImgSize>([](frmImgSize &d) {
             d.txtWidth->setText(QStringLiteral("1200"));
             d.txtHeight->setText(QStringLiteral("900"));
         });
     },
     [](WindowKeepsPainting &t) { t.window->mnuToolsResize_Click(); },
     [](WindowKeepsPainting &t) {
         EXPECT_EQ(t.main().ImageWidth(), 1200);
         EXPECT_EQ(t.main().BitsPerPixel(), 8);
     }},
    {"SaveAsPng",
     [](WindowKeepsPainting &t) {
         t.openNoise(1600, 1200);
         t.script.onModal(t.answeredSaveAs(saveAsWith(scratchPath(QStringLiteral("noise.png")), 10)));
     },
     [](WindowKeepsPainting &t) { t.countTicksOver([&t] { t.window->mnuFileSaveAs_Click(); }); },
     [](WindowKeepsPainting &) {
         EXPECT_EQ(QImageReader(scratchPath(QStringLiteral("noise.png"))).size(), QSize(1600, 1200));
         EXPECT_EQ(modVars.CurFileName, scratchPath(QStringLiteral("noise.png")));
         EXPECT_FALSE(modVars.ImageModified);
     }},
    {"SaveDocumentAsDeflateTiff",
     [](WindowKeepsPainting &t) {
         const QString path = scratchPath(QStringLiteral("pages.tif"));
         ASSERT_TRUE(writeNoiseTiff(path, 3, 2000, 1500));
         t.window->fnOpenImgFile(path);
         ASSERT_EQ(t.window->pageCount(), 3);
         t.script.onModal(t.answeredSaveAs(saveAsWith(scratchPath(QStringLiteral("deflate.tif")), 4, [](frmImgSvSettings &d) {
             choose(d.cmbCompression, QStringLiteral("7 Deflate"));
         })));
     },
     [](WindowKeepsPainting &t) { t.countTicksOver([&t] { t.window->mnuFileSaveAs_Click(); }); },
     [](WindowKeepsPainting &) {
         const QString saved = scratchPath(QStringLiteral("deflate.tif"));
         EXPECT_EQ(*imaging::pageCount(saved), 3);
         EXPECT_EQ(imaging::fileInfo(saved, 3)->fileType, 19) << "written anew with Deflate";
         EXPECT_FALSE(modVars.ImageModified);
     }},
    {"Print",
     [](WindowKeepsPainting &t) {
         const QString path = scratchPath(QStringLiteral("big.jpg"));
         ASSERT_TRUE(colourNoise(5000, 4000).save(path, "JPEG", 95));
         t.window->fnOpenImgFile(path);
         t.script.setPrintOutput(scratchPath(QStringLiteral("printed.pdf")));
         t.script.answerPrint(dialogs::PrintChoice{3, 1, 1, 1});
     },
     [](WindowKeepsPainting &t) { t.countTicksOver([&t] { t.window->mnuFilePrint_Click(); }); },
     [](WindowKeepsPainting &t) {
         EXPECT_GT(QFileInfo(scratchPath(QStringLiteral("printed.pdf"))).size(), 0);
         EXPECT_TRUE(t.script.shownMessages().empty());
     }},
};

} // namespace

TEST_P(WindowKeepsPainting, WhileTheWorkRuns)
{
    GetParam().arrange(*this);
    GetParam().act(*this);
    EXPECT_GT(ticks, 0) << "timers fired and the window painted while the work ran";
    // No pause of the window long enough to be seen as a freeze, the start and the hand-over
    // of the result included.
    EXPECT_LT(longestGapMs, kLongestPauseMs);
    GetParam().check(*this);
}

INSTANTIATE_TEST_SUITE_P(Table, WindowKeepsPainting, ::testing::ValuesIn(kPaths),
                         [](const auto &info) { return std::string(info.param.name); });

// Cancel in the progress box of a long Apply: the page, the undo and the flags stay as they
// were, nothing is reported, and the dialog stays open for another choice.
TEST_F(WindowKeepsPainting, CancellingALongApplyChangesNothingAndKeepsTheDialog)
{
    openNoise(1600, 1200);
    const QImage before = main().CopyImageHandle().image;
    modVars.ImageModified = false;
    modVars.PageModified = false;
    script.cancelProgressAt(0);
    int result = -1;
    script.onModal([&](QDialog *d) {
        auto *dialog = static_cast<frmImgColDep *>(d);
        choose(dialog->cmbBitsPixel, QStringLiteral("8"));
        choose(dialog->cmbPalette, QStringLiteral("0 - Optimized"));
        dialog->cmdApply->click();
        result = dialog->result();
        return int(QDialog::Rejected);
    });
    window->mnuToolsDepth_Click();

    EXPECT_NE(result, int(QDialog::Accepted)) << "the dialog stays";
    ASSERT_FALSE(script.shown().empty());
    const auto box = script.shown().back();
    EXPECT_EQ(box.kind, "progress");
    EXPECT_EQ(box.buttons, dialogs::Buttons::OKCancel);
    EXPECT_TRUE(script.shownMessages().empty());
    EXPECT_EQ(main().CopyImageHandle().image.cacheKey(), before.cacheKey());
    EXPECT_EQ(main().BitsPerPixel(), 24);
    EXPECT_FALSE(main().CanUndo());
    EXPECT_FALSE(modVars.ImageModified || modVars.PageModified);
}
