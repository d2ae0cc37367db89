// The Archive menu: the archive client's commands, forwarded.
#include "document/frmImgClnt.h"

#include "archive/ArchiveCommands.h"

#include <QAction>

ArchiveCommands &frmImgClnt::archiveCommands()
{
    if (!m_archive)
        m_archive = std::make_unique<ArchiveCommands>(*this);
    return *m_archive;
}

namespace {

// The directory, index and batch items: their commands live with the archive client.
const std::pair<const char *, void (ArchiveCommands::*)()> kBatchCommands[] = {
    {"mnuArchIndexDir", &ArchiveCommands::mnuArchIndexDir_Click},
    {"mnuArchBatchDir", &ArchiveCommands::mnuArchBatchDir_Click},
    {"mnuArchIndex", &ArchiveCommands::mnuArchIndex_Click},
    {"mnuArchVerify", &ArchiveCommands::mnuArchVerify_Click},
    {"mnuArchBatch", &ArchiveCommands::mnuArchBatch_Click},
};

} // namespace

void frmImgClnt::mnuArchive_Click()
{
    // The items can only be reached through this menu, so they are connected the first
    // time it opens.
    for (const auto &[name, command] : kBatchCommands) {
        QAction *item = menuItem(QString::fromLatin1(name));
        if (!item || !item->property("pending").toBool())
            continue;
        item->setProperty("pending", false);
        connect(item, &QAction::triggered, this, [this, command] {
            CommitPendingPaste();
            (archiveCommands().*command)();
        });
    }
    const ArchiveMenuState state = archiveCommands().mnuArchive_Click();
    const std::pair<const char *, bool> items[] = {
        {"mnuArchLogin", state.mnuArchLogin},       {"mnuArchLogout", state.mnuArchLogout},
        {"mnuArchRetrieve", state.mnuArchRetrieve}, {"mnuArchSend", state.mnuArchSend},
        {"mnuArchIndexDir", state.mnuArchIndexDir}, {"mnuArchBatchDir", state.mnuArchBatchDir},
        {"mnuArchIndex", state.mnuArchIndex},       {"mnuArchVerify", state.mnuArchVerify},
        {"mnuArchBatch", state.mnuArchBatch},
    };
    for (const auto &[name, enabled] : items)
        setMenuEnabled(QString::fromLatin1(name), enabled);
}

void frmImgClnt::mnuArchLogin_Click() { archiveCommands().mnuArchLogin_Click(); }
void frmImgClnt::mnuArchLogout_Click() { archiveCommands().mnuArchLogout_Click(); }
void frmImgClnt::mnuArchRetrieve_Click() { archiveCommands().mnuArchRetrieve_Click(); }
void frmImgClnt::mnuArchSend_Click() { archiveCommands().mnuArchSend_Click(); }
