#include "document/RunningScan.h"

#include "platform/Dialogs.h"
#include "platform/Screen.h"
#include "platform/scan/ScanControl.h"

namespace {

const QString kScanning = QStringLiteral("Scanning...");
// How often the box is asked whether Cancel was pressed.
constexpr int kPollMs = 100;

} // namespace

RunningScan::RunningScan(const QString &mode, ScanControl &scanner, QWidget *owner)
    : m_mode(mode)
    , m_scanner(scanner)
{
    screen::setMousePointer(screen::Hourglass);
    // A box of unknown length shows at once and is modal from its first moment, so no
    // command can open, close or replace the document while its pages are coming.
    m_progress = dialogs::provider().progress(kScanning, 0, owner);
    connect(&m_poll, &QTimer::timeout, this, &RunningScan::poll);
    m_poll.start(kPollMs);
}

RunningScan::~RunningScan()
{
    m_poll.stop();
    m_progress.reset();
    screen::setMousePointer(screen::Default);
}

void RunningScan::abandon()
{
    m_abandoned = true;
    m_scanner.Cancel();
}

void RunningScan::poll()
{
    // A page's handler may have shown a box that gave the pointer back.
    screen::setMousePointer(screen::Hourglass);
    if (!m_cancelled && !m_progress->setValue(m_pagesFiled)) {
        // The scanner stops once its current read returns; pages already scanned still
        // come, into the document the scan was started for.
        m_cancelled = true;
        m_scanner.Cancel();
    }
}
