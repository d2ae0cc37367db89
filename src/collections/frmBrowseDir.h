#pragma once

#include "collections/BrowseCells.h"
#include "collections/WalkingDialog.h"
#include "document/magnifier/frmMagWindow.h"

#include <QList>
#include <QPointer>
#include <QStringList>

class BrowseCellDelegate;
class FolderChooser;
class ImageFileCheck;
class QLabel;
class QListView;
class QListWidget;
class QPushButton;
class QToolButton;


// The directory browser: thumbnails of a folder's image files, 40 at a time or all at
// once, five to a row. A press on a thumbnail marks it, selects its file in the list and
// previews it in the magnifier while the button is held. Select (or a double-click) closes
// the browser with the marked file chosen (chosenPath()); the caller then opens it.
//
// The thumbnails are the cells of a list view that draws only those in sight, decoding their
// pictures off the window's thread; all the files of a large folder are checked off it too,
// their cells joining the pane as they are found, and so is the listing of a folder chosen.
class frmBrowseDir : public WalkingDialog {
    Q_OBJECT
    Q_PROPERTY(bool filling READ isFilling)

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
    // The thumbnail pane: a list view in icon mode over the cells.
    QListView *picMain() const { return m_picMain; }
    // The cells: one per file shown, or one empty cell when none is.
    int cellCount() const;
    // The file a cell shows, as loaded (kept whatever folder the lists show since); empty for
    // the empty cell.
    QString cellPath(int index) const;
    // A cell's whole caption (" N. NAME"), and the caption as drawn, which may be cut.
    QString cellCaption(int index) const;
    QString shownCaption(int index) const;
    // The cell's picture and its caption in the pane's viewport.
    QRect cellRect(int index) const;
    QRect captionRect(int index) const;
    // The marked cell; -1 when none.
    int markedCell() const;
    // Whether the files of Display All are still being checked (their cells still join).
    bool isFilling() const;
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

signals:
    // The files of Display All have all been checked.
    void filled();

private:
    struct FolderImages {
        QStringList names;   // the image files that can be read
        int leftOut = 0;     // image files and folders that cannot be read or reached
        bool readable = true;
    };
    // Stops early (with what it found so far) once stop is set.
    static FolderImages imagesOf(const QString &folder, const std::atomic_bool *stop = nullptr);

    void buildPane(QWidget *fraSelImage);
    void fnLoadThumbs(bool paged, int first, int last, int page);
    // Cells found by the check of Display All join the pane.
    void takeFound(const QList<BrowseCells::Cell> &cells);
    void stopFilling();
    void fnSyncSelection(int index);
    // Scrolls the pane back to the top.
    void fnArrangeThumbs();
    // Takes the cell of a file that turned out unreadable out of the page.
    void passOverUnreadable(int row);
    void fillFileList();
    void selectCellFile(int index);
    // The cell under a point of the pane's viewport (on its picture); -1 when none.
    int cellAt(const QPoint &point) const;
    bool cellInSight(int row) const;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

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
    QListView *m_picMain = nullptr;
    BrowseCells *m_cells = nullptr;
    BrowseCellDelegate *m_delegate = nullptr;
    ImageFileCheck *m_fill = nullptr;
    int m_browsePage = 1;
    bool m_listAgain = false;   // another folder was chosen while one was being listed
    QPointer<frmMagWindow> m_magnifier;
    QString m_chosenPath;
};
