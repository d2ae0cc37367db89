#pragma once

#include "document/magnifier/frmMagWindow.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>

class FolderChooser;
class ImageView;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class QToolButton;


// The directory browser: thumbnails of a folder's image files, 40 at a time or all at
// once, five to a row. A press on a thumbnail marks it, selects its file in the list and
// previews it in the magnifier while the button is held. Select (or a double-click) closes
// the browser with the marked file chosen (chosenPath()); the caller then opens it.
class frmBrowseDir : public QDialog {
    Q_OBJECT

public:
    explicit frmBrowseDir(QWidget *owner = nullptr);
    ~frmBrowseDir() override;

    QString chosenPath() const { return m_chosenPath; }

    // Controls, named as the window's design names them.
    FolderChooser *dirSel() const { return m_dirSel; }
    QListWidget *fleSel() const { return m_fleSel; }
    QPushButton *cmdDisplay40() const { return m_cmdDisplay40; }
    QPushButton *cmdDisplayAll() const { return m_cmdDisplayAll; }
    QPushButton *cmdSelect() const { return m_cmdSelect; }
    QPushButton *cmdClose() const { return m_cmdClose; }
    QToolButton *tlbBarButton(const QString &key) const;
    int cellCount() const { return int(m_cells.size()); }
    ImageView *ixTmb(int index) const;
    QLabel *lblTmb(int index) const;
    // The file a cell shows, as loaded (kept whatever folder the lists show since).
    QString cellPath(int index) const;
    int BrowsePage() const { return m_browsePage; }
    frmMagWindow *magnifier() const { return m_magnifier; }

    void cmdDisplay40_Click();
    void cmdDisplayAll_Click();
    void tlbBar_ButtonClick(const QString &key);
    void cmdSelect_Click();
    void fleSel_Click();
    void ixTmb_MouseDown(int index);
    void ixTmb_MouseUp(int index);
    void ixTmb_DblClick(int index);

    // The image files of a folder as the file list shows them: the browser's extensions
    // in any case, in name order ignoring case.
    static QStringList imageFilesOf(const QString &folder);
    // Under the file list: what it had to leave out, or that the folder cannot be read.
    QLabel *lblLeftOut() const { return m_lblLeftOut; }

private:
    struct FolderImages {
        QStringList names;   // the image files that can be read
        int leftOut = 0;     // image files and folders that cannot be read or reached
        bool readable = true;
    };
    static FolderImages imagesOf(const QString &folder);

    struct Cell {
        ImageView *view = nullptr;
        QLabel *caption = nullptr;
        QString path;
    };

    void fnLoadThumbs(bool paged, int first, int last, int page);
    void fnSyncSelection(int index);
    // Lays out every cell, sizes the canvas and scrolls back to the top.
    void fnArrangeThumbs();
    // Lays out every cell where it belongs, leaving the scroll position.
    void layOutCells();
    // Takes the cell of a file that turned out unreadable out of the page.
    void passOverUnreadable(ImageView *view);
    void clearCells();
    Cell makeCell(int index);
    void fillFileList();
    void selectCellFile(int index);

    FolderChooser *m_dirSel = nullptr;
    QListWidget *m_fleSel = nullptr;
    QLabel *m_lblLeftOut = nullptr;
    QString m_listFolder;       // the folder the file list shows
    QPushButton *m_cmdDisplay40 = nullptr;
    QPushButton *m_cmdDisplayAll = nullptr;
    QPushButton *m_cmdSelect = nullptr;
    QPushButton *m_cmdClose = nullptr;
    QToolButton *m_prev = nullptr;
    QToolButton *m_next = nullptr;
    QScrollArea *m_picMain = nullptr;
    QWidget *m_picChild = nullptr;
    QList<Cell> m_cells;
    int m_marked = -1;
    int m_browsePage = 1;
    bool m_syncing = false;
    QPointer<frmMagWindow> m_magnifier;
    QString m_chosenPath;
};
