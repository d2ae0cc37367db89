#pragma once

#include "collections/WalkingDialog.h"

class AlbumListModel;
class FolderChooser;
class ImageView;
class QLabel;
class QPushButton;
class QTreeWidget;

// The album search: walks a folder and every folder below it for image files, lists them
// with a preview, and adds the chosen ones (or all) to the album's records, skipping paths
// the album already holds. Each record added counts in AlbumAddCount; Cancel sets it to -1.
// The walk runs off the window's thread; Cancel or Escape during it ends the walk only.
class frmAlbumSrch : public WalkingDialog {
    Q_OBJECT

public:
    frmAlbumSrch(AlbumListModel &album, QWidget *owner = nullptr);
    ~frmAlbumSrch() override;

    FolderChooser *dirSel() const { return m_dirSel; }
    QTreeWidget *lsvResults() const { return m_lsvResults; }
    ImageView *ixPre() const { return m_ixPre; }
    QPushButton *cmdSearch() const { return m_cmdSearch; }
    QPushButton *cmdAdd() const { return m_cmdAdd; }
    QPushButton *cmdAddAll() const { return m_cmdAddAll; }
    QPushButton *cmdCancel() const { return m_cmdCancel; }
    QLabel *stsDir() const { return m_stsDir; }

    void cmdSearch_Click();
    void lsvResults_Click();
    void cmdAdd_Click();
    void cmdAddAll_Click();
    void cmdCancel_Click();

    // The text after a file name's last "."; "" when it has none.
    static QString fnGetFileExt(const QString &name);

private:
    void addResults(bool selectedOnly);
    void setWalking(bool walking);

    AlbumListModel &m_album;
    FolderChooser *m_dirSel = nullptr;
    QPushButton *m_cmdSearch = nullptr;
    QTreeWidget *m_lsvResults = nullptr;
    ImageView *m_ixPre = nullptr;
    QPushButton *m_cmdAdd = nullptr;
    QPushButton *m_cmdAddAll = nullptr;
    QPushButton *m_cmdCancel = nullptr;
    QLabel *m_stsDir = nullptr;
};
