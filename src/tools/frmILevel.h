#pragma once

#include <QDialog>

#include <array>
#include <vector>

class ImageView;
class QComboBox;
class QPushButton;

// The bar heights (pixels) of an intensity chart 127 pixels high, one per level 0..255.
// One channel: each level against the channel's peak. Combined ("RGB"): each level's three
// counts scaled against the peak of all three and packed as a colour value, whose size sets
// the bar. Counts that are all 0 give no bars.
std::vector<double> channelBarHeights(const std::array<qint32, 257> &counts);
std::vector<double> combinedBarHeights(const std::array<qint32, 257> &red, const std::array<qint32, 257> &green,
                                       const std::array<qint32, 257> &blue);

// The intensity-level histogram of the main image, for a chosen channel. Changes nothing.
class frmILevel : public QDialog {
    Q_OBJECT
public:
    explicit frmILevel(ImageView &ixMain, QWidget *parent = nullptr);

    QWidget *picH = nullptr;
    QComboBox *cmbChannels = nullptr;
    QPushButton *cmdClose = nullptr;

    void cmbChannels_Click();
    // The bars drawn now (empty before a channel is chosen).
    const std::vector<double> &bars() const { return m_bars; }

private:
    void fnDrawLevels(int channel);   // 0 red, 1 green, 2 blue
    void fnDrawRGBLevels();

    ImageView &m_main;
    std::vector<double> m_bars;
};
