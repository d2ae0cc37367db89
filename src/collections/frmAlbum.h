#pragma once

#include "collections/AlbumFile.h"

#include "document/magnifier/frmMagWindow.h"

#include <QDialog>
#include <QPointer>
#include <QHash>
#include <QString>

#include <array>

class AlbumListModel;
class ImageView;
class QAction;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QToolBar;
class QTreeView;
class QWidget;

// The album manager: edits one album (image files, each with a page and a remark) as a
// list or as pages of thumbnails, previews the chosen record, and reads and writes the
// album file. It reads and changes nothing of the open document.
class frmAlbum : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCellsPerPage = 48;
    static constexpr int kCellsPerRow = 6;

    explicit frmAlbum(QWidget *parent = nullptr);
    ~frmAlbum() override;

    // The press-and-hold preview of a thumbnail cell; null until first used.
    frmMagWindow *magnifier() const { return m_magnifier; }

    // Reads the album file into the list (a missing file is created empty), checks that
    // its images exist and makes it the open album. A file that cannot be read is
    // reported as the error's text; the list is then left as it was.
    Status fnOpenAlbum(const QString &albumFileName);

    // --- The record toolbar, the page toolbar and the list, as a user drives them ---
    void tlbRec_ButtonClick(const QString &key);
    void tlbMulti_ButtonClick(const QString &key);
    void tlbSS_ButtonClick(const QString &key);
    // Checks the slide interval when the box is left: a number of at least one second.
    void txtInt_Validate();
    void lsvAlbum_Click();
    void lsvAlbum_DblClick();
    QAction *tlbRecButton(const QString &key) const;
    QAction *tlbMultiButton(const QString &key) const;
    QAction *tlbSSButton(const QString &key) const;

    // --- The album, for the windows that work on it (folder search, slide show) ---
    AlbumListModel *records() const { return m_records; }
    QTreeView *lsvAlbum() const { return m_lsvAlbum; }
    // List rows selected, in list order.
    QList<int> selectedRows() const;
    // The list's current record (the one last chosen among the selected); -1 when none.
    int selectedItem() const;

    QString AlbumFileName() const { return m_albumFileName; }
    bool AlbumModified() const { return m_albumModified; }
    bool AlbumSaved() const { return m_albumSaved; }
    int ThumbPage() const { return m_thumbPage; }
    int ThumbCount() const { return m_thumbCount; }
    int PreviewPageCount() const { return m_previewPageCount; }
    // The list row each filled thumbnail cell shows, in cell order.
    QList<int> thumbCellRecords() const;
    ImageView *ixTmb(int index) const { return m_ixTmb[size_t(index)]; }
    QLabel *lblTmb(int index) const { return m_lblTmb[size_t(index)]; }
    ImageView *ixPre() const { return m_ixPre; }
    QScrollBar *vsTmb() const { return m_vsTmb; }
    QWidget *picMain() const { return m_picMain; }
    QWidget *picChild() const { return m_picChild; }

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    QToolBar *buildToolbar(const char *name, const struct ToolButtonSpec *first, size_t count,
                           void (frmAlbum::*dispatch)(const QString &), QHash<QString, QAction *> &buttons);
    void Form_Load();
    // The save question before new, open, close and unloading; false: the caller stops.
    bool passSaveQuestion();

    // Album file (reading, writing, checking).
    void fnSaveAlbum();
    int fnVerifyAlbum(bool showOK);

    // Modes and commands.
    void fnSetAlbumMode(const QString &mode);
    void setSlideOptions(bool on);
    // Says why the interval is refused, and leaves the box with its text chosen.
    void refuseInterval(const QString &reason);
    void setRecButton(const char *key, bool enabled);
    void setMultiButton(const char *key, bool enabled);
    void setRecordDependentButtons(bool enabled);
    void setUpDownButtons();
    void emptyPreview();
    void cmdNew();
    void cmdOpen();
    void cmdClose();
    void cmdSearch();
    void cmdAdd();
    void cmdDelete();
    void selectAll(bool select);
    void cmdMove(int step);
    void selectOnly(int row);
    void setListBackground(bool albumOpen);

    // List and preview.
    void chkSort_Click();
    // Puts the records in path order, their selection and the current record with them.
    void sortRecords();
    void fnShowListView();
    void fnShowThumbView();
    void markModified();

    // Thumbnail pages.
    void fnClearThumbs();
    void fnFillThumbPage(int page);
    void fnArrangeThumbs(int cellCount);
    void fnScrollTmbToSelected(int itemIndex);
    void vsTmb_Change();
    void picMain_Resize();
    // Places the thumbnail pane's canvas and scroll bar within the pane as it is now.
    void fitThumbPane();
    void ixTmb_MouseDown(int index);
    void ixTmb_MouseUp();
    // A file found unreadable when its cell was first drawn takes no cell after all: the
    // cells after it close up.
    void passOverUnreadable(int cell);

    QPointer<frmMagWindow> m_magnifier;

    // Form state.
    int m_thumbPage = 1;
    int m_previewPageCount = 0;
    int m_thumbCount = 0;
    QString m_albumFileName;
    // The album file as it was read or last saved: a save compares the name with it.
    std::optional<imaging::FileAsOpened> m_albumAsOpened;
    bool m_albumModified = false;
    bool m_albumSaved = false;
    std::array<int, kCellsPerPage> m_cellRecord{};   // list row shown by each filled cell
    bool m_sortChanging = false;
    bool m_refusingInterval = false;   // a message about the interval is up

    // Controls.
    QToolBar *m_tlbRec = nullptr;
    QToolBar *m_tlbMulti = nullptr;
    QToolBar *m_tlbSS = nullptr;
    QHash<QString, QAction *> m_recButtons;
    QHash<QString, QAction *> m_multiButtons;
    QHash<QString, QAction *> m_ssButtons;
    AlbumListModel *m_records = nullptr;
    QTreeView *m_lsvAlbum = nullptr;
    QFrame *m_fraTmb = nullptr;
    QWidget *m_picMain = nullptr;
    QWidget *m_picChild = nullptr;
    QScrollBar *m_vsTmb = nullptr;
    std::array<ImageView *, kCellsPerPage> m_ixTmb{};
    std::array<QLabel *, kCellsPerPage> m_lblTmb{};
    ImageView *m_ixPre = nullptr;
    QLabel *m_lblFileFormat = nullptr;
    QLabel *m_lblFileSize = nullptr;
    QLabel *m_lblNumPages = nullptr;
    QLabel *m_lblBPP = nullptr;
    QCheckBox *m_chkSort = nullptr;
    QGroupBox *m_fraTransition = nullptr;
    QCheckBox *m_chkLoop = nullptr;
    QCheckBox *m_chkPath = nullptr;
    QCheckBox *m_chkLimitZoom = nullptr;
    QRadioButton *m_optAuto = nullptr;
    QRadioButton *m_optManual = nullptr;
    QButtonGroup *m_transitionGroup = nullptr;
    QLabel *m_lblInt = nullptr;
    QLineEdit *m_txtInt = nullptr;
    QPushButton *m_cmdClose = nullptr;
};
