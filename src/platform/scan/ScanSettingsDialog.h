#pragma once

#include "platform/scan/ScanSettings.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QSpinBox;

namespace scan {

// The settings shown before a scan when the control's ShowSourceUI is on: the kind of
// scan, the resolution, the paper source and the scan area in inches, each offered only
// when the device has it and limited to what the device allows.
class ScanSettingsDialog : public QDialog {
    Q_OBJECT

public:
    ScanSettingsDialog(const DeviceProfile &profile, const ScanSettings &settings, QWidget *parent = nullptr);

    // settings with the dialog's values; an area the user did not touch keeps its exact
    // earlier value rather than the boxes' rounded one.
    ScanSettings chosenSettings() const;

private:
    void keepAreaOrdered();

    DeviceProfile m_profile;
    ScanSettings m_settings;
    ScanArea m_shownArea;

    QComboBox *m_mode = nullptr;
    QComboBox *m_resolutionList = nullptr;
    QSpinBox *m_resolutionRange = nullptr;
    QComboBox *m_source = nullptr;
    QDoubleSpinBox *m_left = nullptr;
    QDoubleSpinBox *m_top = nullptr;
    QDoubleSpinBox *m_right = nullptr;
    QDoubleSpinBox *m_bottom = nullptr;
};

} // namespace scan
