#pragma once

#include "collections/WalkingDialog.h"

#include <QSet>
#include <QStringList>

#include <atomic>
#include <vector>

class FolderChooser;
class ImageView;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class QTreeWidget;

// Keyword search: finds every album file under a root folder and lists the images whose
// remarks hold the keyword, with a preview (paged for multi-page files) and the remarks.
// A double-click on a result closes the window with that image chosen (chosenPath());
// the caller then opens it as the document. Searching reads files and never writes any; it
// runs off the window's thread, and Cancel or Escape during it ends it.
class frmSearch : public WalkingDialog {
    Q_OBJECT

public:
    explicit frmSearch(QWidget *owner = nullptr);
    ~frmSearch() override;

    // The image chosen by a double-click; empty when the window closed otherwise.
    QString chosenPath() const { return m_chosenPath; }

    // Controls, named as the window's design names them.
    QLineEdit *txtKeyWord() const { return m_txtKeyWord; }
    FolderChooser *dirSel() const { return m_dirSel; }
    QListWidget *fleSel() const { return m_fleSel; }
    QPushButton *cmdSearch() const { return m_cmdSearch; }
    QPushButton *cmdCancel() const { return m_cmdCancel; }
    QPushButton *cmdClear() const { return m_cmdClear; }
    QFrame *fraRoot() const { return m_fraRoot; }
    QFrame *fraResults() const { return m_fraResults; }
    QTreeWidget *lsvResults() const { return m_lsvResults; }
    // The image path of result row (the list may show a shortened text).
    QString resultPath(int row) const;
    ImageView *ixPre() const { return m_ixPre; }
    QToolButton *tlbMultiButton(const QString &key) const;
    QLabel *lblRemarks() const { return m_lblRemarks; }
    QLabel *stsDir() const { return m_stsDir; }

    void cmdSearch_Click();
    void lsvResults_Click();
    void lsvResults_DblClick();
    void tlbMulti_ButtonClick(const QString &key);
    void cmdClear_Click();
    void txtKeyWord_Validate();

    // The albums found by the last search, upper-cased, in walk order.
    const QStringList &AlbumFiles() const { return m_albumFiles; }

private:
    struct KeywordResult {
        QString path;
        QString remarks;
    };
    // The album files under root, in walk order (on the search's own thread).
    static QStringList fnFindAlbumFiles(const QString &root, WalkReport &report, const std::atomic_bool &stop);
    // Appends the lines of the album at path whose remarks hold keyword and whose image is
    // not listed yet; false when the album cannot be read.
    static bool readAlbum(const QString &path, const QString &keyword, QSet<QString> &listed, std::vector<KeywordResult> &found);
    int currentResult() const;
    void fillFileList(const QString &folder);
    void showResultsPage(bool results);

    QLineEdit *m_txtKeyWord = nullptr;
    QFrame *m_fraRoot = nullptr;
    FolderChooser *m_dirSel = nullptr;
    QListWidget *m_fleSel = nullptr;
    QPushButton *m_cmdSearch = nullptr;
    QPushButton *m_cmdCancel = nullptr;
    QLabel *m_stsDir = nullptr;
    QFrame *m_fraResults = nullptr;
    QTreeWidget *m_lsvResults = nullptr;
    ImageView *m_ixPre = nullptr;
    QToolButton *m_prev = nullptr;
    QToolButton *m_next = nullptr;
    QLabel *m_lblRemarks = nullptr;
    QPushButton *m_cmdClear = nullptr;

    QStringList m_albumFiles;
    QStringList m_albumPaths;   // the same albums as the walk found them, to read them by
    QStringList m_resultRemarks;
    int m_previewPageCount = 0;
    QString m_chosenPath;
};

// Whether a file name, trimmed, is longer than four characters and ends in "." and three
// characters: the three, else "".
QString fnGetShortExt(const QString &name);
