#pragma once

#include "platform/scan/SaneDevice.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace scan {

// Lists the scanners SANE found and lets the user pick the one to scan from. The list
// can be filled while the dialog is open: network discovery may finish after it opened.
class SourceChooserDialog : public QDialog {
    Q_OBJECT

public:
    explicit SourceChooserDialog(QWidget *parent = nullptr);

    // searching: more devices may still come (the status line says so).
    void setDevices(const QList<DeviceInfo> &devices, const QString &current, bool searching);
    // The device name of the selected row, empty when none is selected.
    QString chosenDevice() const;

signals:
    void refreshRequested();

private:
    void updateButtons();

    QListWidget *m_list;
    QLabel *m_status;
    QPushButton *m_ok;
    QPushButton *m_refresh;
};

} // namespace scan
