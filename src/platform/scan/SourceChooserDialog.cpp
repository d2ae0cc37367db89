/*
 * A scanner picker whose list the caller fills through setDevices, possibly several times while it
 * is open as discovery finishes. Refresh only emits refreshRequested; the caller answers with
 * further setDevices calls. Each row shows the device's label and holds its name in Qt::UserRole,
 * which chosenDevice reads back, and OK is enabled only while a row is selected.
 */
#include "platform/scan/SourceChooserDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace scan {
namespace {

// Status line texts: one while a search runs, one when it ended with nothing.
const QString kSearching = QStringLiteral("Looking for network scanners...");
const QString kNoneFound = QStringLiteral("No scanner was found.");

} // namespace

SourceChooserDialog::SourceChooserDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgSelectSource"));
    setWindowTitle(QStringLiteral("   Select Source"));

    auto *caption = new QLabel(QStringLiteral("Sources :"), this);
    caption->setObjectName(QStringLiteral("lblSources"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstSources"));
    caption->setBuddy(m_list);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));

    m_refresh = new QPushButton(QStringLiteral("&Refresh"), this);
    m_refresh->setObjectName(QStringLiteral("cmdRefresh"));
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    m_ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_refresh);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(m_list);
    layout->addWidget(m_status);
    layout->addLayout(buttons);
    // Starting size only; the layout still allows resizing.
    resize(420, 260);

    connect(m_list, &QListWidget::currentRowChanged, this, &SourceChooserDialog::updateButtons);
    // A double-click accepts like OK.
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_refresh, &QPushButton::clicked, this, &SourceChooserDialog::refreshRequested);
    // OK starts disabled because the list starts empty.
    updateButtons();
}

void SourceChooserDialog::setDevices(const QList<DeviceInfo> &devices, const QString &current, bool searching)
{
    // Keep the user's selection across a refill; else select the current device.
    const QString keep = chosenDevice().isEmpty() ? current : chosenDevice();
    m_list->clear();
    for (const DeviceInfo &device : devices) {
        auto *item = new QListWidgetItem(device.label(), m_list);
        item->setData(Qt::UserRole, device.name);
        if (device.name == keep)
            m_list->setCurrentItem(item);
    }
    // When neither the kept nor the current device is listed, the first row is selected so OK can
    // be used at once.
    if (!m_list->currentItem() && m_list->count() > 0)
        m_list->setCurrentRow(0);
    // "No scanner" shows only once the search is over and the list is empty; otherwise the line is
    // blank.
    m_status->setText(searching ? kSearching : devices.isEmpty() ? kNoneFound : QString());
    // Refresh is disabled while a search runs, so a second one cannot start on top of it.
    m_refresh->setEnabled(!searching);
    updateButtons();
}

QString SourceChooserDialog::chosenDevice() const
{
    const QListWidgetItem *item = m_list->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void SourceChooserDialog::updateButtons()
{
    // Called from setDevices and on every row change, since clearing the list also clears the
    // selection.
    m_ok->setEnabled(m_list->currentItem() != nullptr);
}

} // namespace scan
