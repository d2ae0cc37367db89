/*
 * Shows the main image's intensity histogram for one colour channel or for all three combined.
 * Activating the channel list runs cmbChannels_Click, which maps the item's text to fnDrawLevels
 * or fnDrawRGBLevels; both fill three 257-entry count arrays from ImageView::Histogram, turn them
 * into bar heights stored in m_bars, and ask the chart to repaint. The chart holds a reference to
 * m_bars, so it always paints the latest vector; it is a child of the dialog, which owns that
 * vector. The list starts with no item, so nothing is drawn until a channel is chosen.
 */
#include "tools/frmILevel.h"

#include "platform/view/ImageView.h"
#include "tools/NumericText.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The height in pixels of the tallest possible bar, also used as the scale both height functions
// map onto.
constexpr double kChartHeight = 127;
constexpr double kWhite = 16777215;   // the packed value of white

// The chart: one pixel column per level, bars standing on the bottom edge.
class LevelChart : public QWidget {
public:
    LevelChart(const std::vector<double> &bars, QWidget *parent) : QWidget(parent), m_bars(bars)
    {
        setObjectName(QStringLiteral("picH"));
        // 256 one-pixel columns plus a pixel on each side, and the bar height plus room below and
        // above.
        setFixedSize(256 + 2, int(kChartHeight) + 12);
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Base);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Text));
        const int bottom = height() - 1;
        for (size_t i = 0; i < m_bars.size(); ++i) {
            // Bar i is drawn at x = i + 1 after rounding its height half to even; a height that
            // rounds to 0 fails the top < bottom test and draws nothing. With height 3 and bottom
            // 138, top is 135 and the line covers y 136 to 138, three pixels.
            const int top = bottom - int(numeric::roundHalfEven(m_bars[i]));
            if (top < bottom)
                painter.drawLine(int(i) + 1, bottom, int(i) + 1, top + 1);
        }
    }

private:
    // A reference to the dialog's vector: each paint reads whatever m_bars holds at that moment.
    const std::vector<double> &m_bars;
};

} // namespace

// Only levels 0..255 are read; entry 256 never counts. Ties keep the lowest level as the peak.
// With a peak count of 254 the scale is 0.5, so a level counted 100 times gets a bar of 50.
std::vector<double> channelBarHeights(const std::array<qint32, 257> &a)
{
    size_t peak = 0;
    for (size_t i = 1; i < 256; ++i) {
        if (a[i] > a[peak])
            peak = i;
    }
    std::vector<double> heights(256, 0.0);
    if (a[peak] <= 0)
        return heights;   // nothing counted: no bars rather than a division by zero
    const double scale = kChartHeight / double(a[peak]);
    for (size_t i = 0; i < 256; ++i)
        heights[i] = double(a[i]) * scale;
    return heights;
}

std::vector<double> combinedBarHeights(const std::array<qint32, 257> &r, const std::array<qint32, 257> &g,
                                       const std::array<qint32, 257> &b)
{
    // The peak is the largest count of levels 0..255 across all three channels.
    qint32 peak = r[0];
    for (const auto *counts : {&r, &g, &b}) {
        for (size_t i = 0; i < 256; ++i)
            peak = std::max(peak, (*counts)[i]);
    }
    std::vector<double> heights(256, 0.0);
    if (peak <= 0)
        return heights;
    // Scales so that the peak count becomes a component of 255.
    const double k = 255.0 / double(peak);
    for (size_t i = 0; i < 256; ++i) {
        // Each level's three scaled components are rounded and packed as r + 256g + 65536b, so
        // blue weighs most. With a peak of 1000, a level with only red at 1000 packs to 255 and
        // gets a height near 0.002, which draws nothing; with only blue at 1000 it packs to
        // 16711680 and gets about 126.5, which rounds to 127.
        const double c = double(numeric::roundHalfEven(r[i] * k)) + 256.0 * double(numeric::roundHalfEven(g[i] * k))
            + 65536.0 * double(numeric::roundHalfEven(b[i] * k));
        heights[i] = c * kChartHeight / kWhite;
    }
    return heights;
}

frmILevel::frmILevel(ImageView &ixMain, QWidget *parent)
    : QDialog(parent), m_main(ixMain)
{
    setObjectName(QStringLiteral("frmILevel"));
    setWindowTitle(QStringLiteral("   Intensity Levels"));

    auto *fraDisplay = new QGroupBox(this);
    fraDisplay->setObjectName(QStringLiteral("fraDisplay"));
    picH = new LevelChart(m_bars, fraDisplay);
    auto *chart = new QVBoxLayout(fraDisplay);
    chart->addWidget(picH);
    auto *ends = new QHBoxLayout;
    ends->addWidget(new QLabel(QStringLiteral("Shadows"), this));
    ends->addStretch();
    ends->addWidget(new QLabel(QStringLiteral("Highlights"), this));

    cmbChannels = new QComboBox(this);
    cmbChannels->setObjectName(QStringLiteral("cmbChannels"));
    cmbChannels->addItems({QStringLiteral("RGB"), QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue")});
    // No item is selected at first, so the chart stays empty until a channel is chosen.
    cmbChannels->setCurrentIndex(-1);
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Channels :"), this));
    bottom->addWidget(cmbChannels);
    bottom->addStretch();
    bottom->addWidget(cmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fraDisplay);
    layout->addLayout(ends);
    layout->addLayout(bottom);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Choosing the same item again draws afresh too.
    connect(cmbChannels, &QComboBox::activated, this, &frmILevel::cmbChannels_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
}

void frmILevel::cmbChannels_Click()
{
    // The text is compared in upper case. Any other non-empty text draws the blue channel; empty
    // text, with nothing selected, draws nothing.
    const QString channel = cmbChannels->currentText().toUpper();
    if (channel == QLatin1String("RGB"))
        fnDrawRGBLevels();
    else if (channel == QLatin1String("RED"))
        fnDrawLevels(0);
    else if (channel == QLatin1String("GREEN"))
        fnDrawLevels(1);
    else if (!channel.isEmpty())
        fnDrawLevels(2);
}

void frmILevel::fnDrawLevels(int channel)
{
    // The counts start at zero, and Histogram fills them through raw pointers to each array's
    // first entry.
    std::array<qint32, 257> counts[3] = {};
    m_main.Histogram(counts[0].data(), counts[1].data(), counts[2].data());
    // Replacing m_bars is enough for the chart, which reads it through its reference; update()
    // only schedules the repaint.
    m_bars = channelBarHeights(counts[channel]);
    picH->update();
}

void frmILevel::fnDrawRGBLevels()
{
    std::array<qint32, 257> counts[3] = {};
    m_main.Histogram(counts[0].data(), counts[1].data(), counts[2].data());
    m_bars = combinedBarHeights(counts[0], counts[1], counts[2]);
    picH->update();
}
