// The Archive menu: the archive client's commands, forwarded.
#include "document/frmImgClnt.h"

#include "archive/ArchiveCommands.h"

// Makes the archive commands on first use and keeps them for the window's life, so every Archive
// click below can go through here without m_archive existing beforehand.
ArchiveCommands &frmImgClnt::archiveCommands()
{
    if (!m_archive)
        m_archive = std::make_unique<ArchiveCommands>(*this);
    return *m_archive;
}

void frmImgClnt::mnuArchive_Click()
{
    // Opening the Archive menu asks the archive commands which items apply now, then enables or
    // disables each item by its control name.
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

// Each Archive item's click is passed on unchanged to the archive commands, which hold the archive
// session's state.
void frmImgClnt::mnuArchLogin_Click() { archiveCommands().mnuArchLogin_Click(); }
void frmImgClnt::mnuArchLogout_Click() { archiveCommands().mnuArchLogout_Click(); }
void frmImgClnt::mnuArchRetrieve_Click() { archiveCommands().mnuArchRetrieve_Click(); }
void frmImgClnt::mnuArchSend_Click() { archiveCommands().mnuArchSend_Click(); }
void frmImgClnt::mnuArchIndexDir_Click() { archiveCommands().mnuArchIndexDir_Click(); }
void frmImgClnt::mnuArchBatchDir_Click() { archiveCommands().mnuArchBatchDir_Click(); }
void frmImgClnt::mnuArchIndex_Click() { archiveCommands().mnuArchIndex_Click(); }
void frmImgClnt::mnuArchVerify_Click() { archiveCommands().mnuArchVerify_Click(); }
void frmImgClnt::mnuArchBatch_Click() { archiveCommands().mnuArchBatch_Click(); }
