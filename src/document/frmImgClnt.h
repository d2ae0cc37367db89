#pragma once

#include "archive/ArchiveHost.h"
#include "document/magnifier/frmMagWindow.h"
#include "platform/base/Result.h"
#include "platform/codec/AtomicWrite.h"
#include "tools/frmAnnoPalette.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QSize>
#include <QPointer>

#include <functional>
#include <future>
#include <memory>
#include <optional>

class AnnotationControl;
class ArchiveCommands;
class RunningScan;
class ScanControl;
struct ScanError;
class ImageView;
class QAction;
class QActionGroup;
class QFrame;
class QKeyEvent;
class QLabel;
class QMenu;
class QScrollBar;
class QSessionManager;
class QSplitter;
class QToolBar;
class Document;
class PageListModel;
class ThumbnailStrip;
namespace imaging {
class FileReplacement;
struct SaveOptions;
}
struct DocumentPage;
struct Raster;
namespace bitonal {
struct PageDepth;
}

// The pages (1-based) a print of from..to covers in a document of pageCount pages.
struct PrintRange {
    int from;
    int to;
};
PrintRange normalisedPrintRange(int from, int to, int pageCount);

// The printed size (twips) of a page of imagePixels on paper of paperTwips.
QSize printSizeTwips(QSize imagePixels, QSizeF paperTwips);

// The "ZOOM" panel's text for a zoom factor set by Zoom In, Zoom Out or a fit.
QString zoomPanelTextFor(double factor);

// The main window: the open document as a strip of page thumbnails beside the page shown,
// with the menus, toolbars and status bar that work on it. One instance for the program's
// life (see instance()); every other window reaches the document through it.
class frmImgClnt : public QMainWindow, public ArchiveHost {
    Q_OBJECT

public:
    explicit frmImgClnt(QWidget *parent = nullptr);
    ~frmImgClnt() override;

    static frmImgClnt *instance();

    // The command line given at start (read once, at the first activation).
    void setCommandLine(const QString &commandLine);
    // Starts decoding the first page of the picture commandLine names (not an album), so
    // that it is ready when the window, still being built, opens it.
    static void decodeAheadFor(const QString &commandLine);

    // --- Public procedures other windows call ---
    void ixTmb_Click(int index);
    void mnuFileClose_Click();
    void mnuFileSave_Click() override;
    // File, Save: true when the document was written.
    bool fnFileSave();
    // Puts pages (1-based) of another file, with their annotations, into the document at
    // insertAt (0-based; the page count appends); the first of them becomes current.
    // False, with the reason shown, when the file or a page cannot be read.
    bool fnImportPages(const QString &file, const QList<int> &pages1Based, int insertAt0Based);
    void fnScrollTmbToCurrent();
    void fnOrganizeThumbs();
    // False (with the reason shown) when the image could not be made.
    bool fnNewImgFile(int width, int height, int bitsPerPixel, quint32 colour);
    void fnOpenImgFile(const QString &path) override;
    bool fnCloseFile(bool force) override;
    void fnClearSelection();
    // Clears the selected area to white; false when the user cancelled it.
    bool fnClearSelArea();
    void fnRefreshMainDisplay(int page);
    void CommitPendingPaste() override;

    // --- ArchiveHost ---
    QWidget *hostWindow() override { return this; }
    QString Tag() const override { return m_tag; }
    void setTag(const QString &tag) override { m_tag = tag; }
    QString loginPanelText() const override;
    void setLoginPanelText(const QString &text) override;

    // --- Controls (named as the window's design names them) ---
    ImageView *ixMain() const { return m_ixMain; }
    AnnotationControl *nxMain() const { return m_nxMain; }
    // The open document: its pages, their annotations and its state.
    Document &document() const { return *m_document; }
    int pageCount() const;
    // The thumbnail strip (the canvas picChild): page i is marked when it is selected.
    ThumbnailStrip *thumbnailStrip() const { return m_picChild; }
    bool isPageMarked(int index) const;
    QWidget *fraTmb() const;
    QWidget *fraEdt() const;
    QWidget *picMain() const;
    QWidget *picChild() const;
    QScrollBar *vsTmb() const { return m_vsTmb; }
    QSplitter *splitter() const;
    QString zoomPanelText() const;
    // A menu item or top menu by its control name ("mnuFileSave", "mnuEdit").
    QAction *menuItem(const QString &name) const;
    QMenu *menu(const QString &name) const;
    // A toolbar button by its key ("save", "selhand").
    QAction *toolButton(const QString &key) const;
    bool ShiftHeld() const { return m_shiftHeld; }

    // The program is asked to end by a signal (SIGTERM, SIGINT, SIGHUP): a save under way
    // stops and removes its file, and the event loops end with 128 + signal.
    void endOnSignal(int signal);
    // What Exit does, without its question, once the program ends on a signal: the archive
    // lock is given back and the archive session ended.
    void releaseArchiveAtEnd();
    // The desktop session is ending (a logout): the user is asked to save as Exit asks.
    // False when they cancelled, or the save failed: the session's end is then cancelled.
    bool mayEndSession();
    // Qt's request of the session manager, answered as mayEndSession() says.
    void commitSessionData(QSessionManager &manager);
    bool PastePending() const { return m_pastePending; }

    // The window's outer size in twips, as the layout rules use it.
    int formWidth() const;
    int formHeight() const;

    // --- Menu commands (each menu item's click handler) ---
    void mnuFile_Click();
    void mnuFileNew_Click();
    void mnuFileOpen_Click();
    void mnuFileAlbums_Click();
    void mnuFileSaveAs_Click();
    void mnuFileExit_Click();
    void mnuFilePrint_Click();
    void mnuEdit_Click();
    void mnuEditDelete_Click();
    void mnuEditUndo_Click();
    void mnuEditCopy_Click();
    void mnuEditCut_Click();
    void mnuEditPaste_Click();
    void mnuEditAppend_Click();
    void mnuEditInsert_Click();
    void mnuView_Click();
    void mnuViewNext_Click();
    void mnuViewPrev_Click();
    void mnuViewPageThumbs_Click();
    void mnuViewThumbsOnly_Click();
    void mnuViewPageOnly_Click();
    void mnuViewFullScreen_Click();
    void mnuZoom_Click();
    void mnuZoom025_Click();
    void mnuZoom050_Click();
    void mnuZoom075_Click();
    void mnuZoom100_Click();
    void mnuZoom200_Click();
    void mnuZoom400_Click();
    void mnuZoomIn_Click();
    void mnuZoomOut_Click();
    void mnuZoomPage_Click();
    void mnuZoomWidth_Click();
    void mnuZoomHeight_Click();
    void mnuScanner_Click();
    void mnuScanSelect_Click();
    void mnuScanNew_Click();
    void mnuScanAppend_Click();
    void mnuScanInsert_Click();
    void mnuScanPage_Click();
    void mnuScanUI_Click();
    void mnuScanOpt_Click();
    void twnMain_PageScanned();
    ScanControl *twnMain() const { return m_twnMain; }
    // A scan started by a scan command has not ended yet.
    bool isScanning() const;
    void mnuAnn_Click();
    void mnuTools_Click();
    void mnuArchive_Click();
    void mnuArchLogin_Click();
    void mnuArchLogout_Click();
    void mnuArchRetrieve_Click();
    void mnuArchSend_Click();
    void mnuArchIndexDir_Click();
    void mnuArchBatchDir_Click();
    void mnuArchIndex_Click();
    void mnuArchVerify_Click();
    void mnuArchBatch_Click();
    void mnuToolsFlip_Click();
    void mnuToolsMirror_Click();
    void mnuToolsLeft_Click();
    void mnuToolsRight_Click();
    void mnuToolsDeskew_Click();
    void mnuToolsDespeckle_Click();
    void mnuToolsAutoContrast_Click();
    // Tools commands that open the editing dialogs (frmImgClnt_effects.cpp).
    void mnuToolsCrop_Click();
    void mnuToolsResize_Click();
    void mnuToolsBrightness_Click();
    void mnuToolsContrast_Click();
    void mnuToolsGrayScale_Click();
    void mnuToolsButtonize_Click();
    void mnuToolsPerspective_Click();
    void mnuToolsPinch_Click();
    void mnuToolsRipple_Click();
    void mnuToolsSwirl_Click();
    void mnuToolsTwist_Click();
    void mnuToolsBlend_Click();
    void mnuToolsBlur_Click();
    void mnuToolsDiffuse_Click();
    void mnuToolsDilate_Click();
    void mnuToolsEmboss_Click();
    void mnuToolsEqualize_Click();
    void mnuToolsErode_Click();
    void mnuToolsGamma_Click();
    void mnuToolsMedian_Click();
    void mnuToolsMosiac_Click();
    void mnuToolsMBlur_Click();
    void mnuToolsNegate_Click();
    void mnuToolsNoise_Click();
    void mnuToolsOutline_Click();
    void mnuToolsPosterize_Click();
    void mnuToolsParabolic_Click();
    void mnuToolsSharpen_Click();
    void mnuToolsSoften_Click();
    void mnuToolsSolarize_Click();
    void mnuToolsAdjRGB_Click();
    void mnuToolsAdjHSL_Click();
    void mnuToolsDepth_Click();
    void mnuToolsReplaceCols_Click();
    void mnuToolsSeparation_Click();
    void mnuToolsIntLvl_Click();
    void mnuAnnPalette_Click();
    void mnuAnnBurnIn_Click();
    frmAnnoPalette *annotationPalette() const { return m_palette; }
    void mnuAnnSelectAll_Click();
    void mnuHelpContents_Click();
    void mnuHelpAbout_Click();
    void mnuPopTmbCopy_Click();
    void mnuPopTmbDelete_Click();
    void mnuPopTmbProperties_Click();
    void mnuFileProperties_Click();
    void mnuFileSearch_Click();
    void mnuFileBrowseDir_Click();
    void mnuHelp_Click();

    // --- Toolbar dispatch by button key ---
    void tbrScan_ButtonClick(const QString &key);
    void tbrFile_ButtonClick(const QString &key);
    void tbrImage_ButtonClick(const QString &key);
    void tbrMode_ButtonClick(const QString &key);
    void tbrAnno_ButtonClick(const QString &key);

    // --- Mouse modes ---
    void fnSetModeArrow();
    void fnSetModeHand();
    void fnSetModeRect();
    void fnSetModeMagnify();

    // --- States ---
    void fnSetNoDocState();
    void fnSetDocState();
    void fnSetDefaultView();
    void fnSetPageNavState();

    // --- Thumbnail strip events and splitter drops (twips) ---
    void ixTmb_DblClick(int index);
    void ixTmb_MouseDown(int index, int button, int shift, double x, double y);
    void ixTmb_KeyDown(int index, int keyCode, int shift);
    void vsTmb_Change();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Construction
    void buildControls();
    void buildMenus();
    void buildToolbars();
    void buildStatusBar();
    void Form_Load();
    void Form_Activate();
    void activateOnceOnScreen();
    void Form_Resize();
    bool Form_Unload();
    // The question Exit asks of a changed document: true to go on (the document was saved,
    // or the user let the changes go), false when the user cancelled or the save failed.
    bool askToSaveChanges();
    // The desktop session asked, and the user answered: the close that ends the session
    // asks again only after the user did something more.
    bool m_sessionEndAnswered = false;

    // Pages
    void fnStoreCurrentPage();
    // The page's full image for the main view; a large page is decoded on a worker while the
    // window keeps painting. Nothing when a newer request overtook this one; a null raster
    // (the reason in m_lastOpenError) when the page cannot be read.
    std::optional<Raster> pageForDisplay(int index);
    // Shows the page `pages` on from the current one (within the document).
    void pageBy(int pages);
    // Next (+1) or Previous (-1) pressed on the toolbar. Presses that come while a page is
    // being shown are added up, and the page they come to is shown in one step, after
    // every press already waiting: pages passed over are neither decoded nor drawn.
    void pressPaging(int step);
    void pageByPresses();
    void forgetPagingPresses();
    bool isPagingButton(const QObject *receiver) const;
    // Paging on (Next, Previous) decodes the page after the one shown on a worker, so the
    // next step finds it ready; its picture in the strip is made from it too.
    void decodeAhead(int index);
    bool isSinglePageDocument() const;
    void picMain_Resize();
    void placeSplitter();
    void fitStripFrame();
    void fitPageFrame();
    void rememberStripWidth();
    void restoreStripWidth();

    // Annotations of pages: the stored layer of every page of path (one per page; empty
    // list, with the reason in m_lastOpenError, when the file cannot be read).
    QList<QByteArray> fnLoadPageAnnotations(const QString &path);
    void fnStorePageAnnotations(int page);
    void fnRestorePageAnnotations(int page);
    void fnSetAnnoDefaults();
    void nxMain_AnnotationChanged(qint32 code, qint32 param);
    void nxMain_CurrentLayerChanged(qint32 layer);

    // View helpers
    void setZoomPanelFromFactor();
    void setZoomPanelWhole();
    void setZoomPanel(const QString &text);
    void zoomToFit(int mode);
    void setLayoutChecks(bool pageThumbs, bool thumbsOnly, bool pageOnly);

    // The page-import dialog on source; the pages chosen are added.
    void showPageImport(const QString &source);
    // True (with the reason shown) when the document's format holds one page only.
    bool refuseImportIntoSinglePage();
    void applyDirectTransform(const std::function<void(ImageView &)> &operation);
    // Sets CurrToolCmd to word, shows the effects dialog and then clears the selection.
    void showEffectDialog(const QString &word);
    void showSizeDialog(const QString &word);
    static QString openFileFilter();

    ArchiveCommands &archiveCommands();

    // Scanning
    void buildScanner();
    void openScannerSession();
    void scannerBecameAvailable();
    // No scanner answers any more: the scan commands are withdrawn.
    void scannerWentAway();
    // Without a document only a new scan is offered, and only while a scanner is there.
    void setScanCommandsWithoutDocument();
    void reportScanError(const ScanError &error);
    void startAcquisition(const QString &mode);
    // True (with the scanner's "busy" shown) while a scan runs.
    bool refuseScanWhileScanning();
    // False (with the reason shown, and the scan commands withdrawn) when no scanner answers.
    bool scannerAnswers();
    // The document is about to be closed or replaced: a running scan is cancelled and
    // its pages go nowhere.
    void abandonScan();
    void storeShownPageBeforeScan();
    void markOnly(int index);

    // Saving. A save writes the whole new file first; only then does the document take the
    // target's name and type (and, for a one-page format, drop its other pages).
    struct SaveTarget {
        QString path;
        int fileType = 0;
        bool firstPageOnly = false;   // a one-page format chosen for a document of several pages
        bool mayDropGroup = false;    // the user agreed the saved file goes without the old one's group
        // The file the save replaces, as the user agreed to replace it (see confirmReplacing).
        std::optional<imaging::ReplacedFile> replaced {};
    };
    // How the writing of a save went.
    struct SaveOutcome {
        QString error;            // why it failed; empty when it did not
        bool cancelled = false;
        bool inPlace = false;     // written over the old file in place: its folder takes no new file
    };
    bool canSaveInPlace() const;
    // The save-as dialog; the place, format and page choice the user made, or nothing.
    std::optional<SaveTarget> askSaveAs();
    // Before a save in place: colour or grey pages going into a black-and-white-only
    // format are converted only once the user agreed (the save-as dialog asks itself).
    // Pages copied as coded (copiedAsCoded[i]) lose nothing and are passed by.
    bool fnConfirmBitonalSave(const SaveTarget &target, int pagesToWrite, const QList<bool> &copiedAsCoded = {});
    // The depth of each of the first count pages, the shown page as the view holds it.
    // A stored TIFF page's depth comes from the walk of its file's pages; a page copied as
    // coded counts as losing nothing.
    QList<bitonal::PageDepth> pageDepths(int count, const QList<bool> &copiedAsCoded = {}) const;
    bool m_bitonalLossAccepted = false;
    // Before a save of a document that took in only the first page of its file (a GIF's
    // frames, a PDF's pages): true once the user agreed to leave the others behind.
    bool confirmLeavingPagesInFile();
    // A failure naming the pages (of the first pagesToWrite) whose file no longer holds them.
    Status checkPagesReadable(const SaveTarget &target, int pagesToWrite) const;
    // Before a save over the document's own file: true when its name still leads to the file
    // opened, unchanged, or once the user agreed to replace what is there now (target then
    // says what is replaced and what the new file takes after).
    bool confirmReplacing(SaveTarget &target);
    // Before a save over a file whose group the new file cannot be given: true once the user
    // agreed (target then says so), or when the group is kept.
    bool confirmGroupDropped(SaveTarget &target);
    bool fnSaveImgFile(bool useDefaults, SaveTarget target);
    // Writes the page a one-page format keeps; false when it failed or was cancelled.
    bool writeShownPage(const SaveTarget &target, bool useDefaults, SaveOutcome &outcome);
    // Writes the first pagesToWrite pages into a file that then replaces the target.
    bool writeDocumentPages(SaveTarget target, int pagesToWrite, bool useDefaults, SaveOutcome &outcome);
    // The options a document of several pages is written with.
    imaging::SaveOptions documentSaveOptions(int saveType, int tiffCompression, bool useDefaults) const;
    // Writes pages into out as one long work that stops between pages on Cancel; messages
    // name out's target. False when it failed or was cancelled.
    bool writePagesTo(imaging::FileReplacement &out, const QList<DocumentPage> &pages,
                      const imaging::SaveOptions &options, SaveOutcome &outcome);
    // After a save: the document takes the target's name and type (and keeps one page for a
    // one-page format).
    void adoptSaveTarget(const SaveTarget &target);
    // Page index as a save writes it: the shown page with its edits and layer from the view.
    DocumentPage pageAsShown(int index) const;
    QByteArray shownPageLayer() const;
    void reloadAfterSave();
    // After a GIF save that marked a colour transparent, shows that colour again.
    void showGifTransparentColour();
    // Keeps page 1 only (a single-page format was chosen for a document of several pages).
    void removePagesAfterFirst();

    // Mouse tools on the main view (positions in twips)
    void connectMainViewMouse();
    void ixMain_MouseDown(int button, int shift, double x, double y);
    void ixMain_MouseMove(int button, int shift, double x, double y);
    void ixMain_MouseUp(int button, int shift, double x, double y);
    void ixMain_KeyDown(int keyCode, int shift);
    void deleteOrEscapeKey(int keyCode);
    bool stepByArrowKey(int keyCode);
    void selectionToRegion();
    void dropSelectionOutline();
    void unloadAnnotationPalette();
    void showMagnifier();
    void moveMagnifier();
    void closeMagnifier();

    // Floating paste
    bool startFloatingPaste();
    void dragFloatingImage(double x, double y);
    void followFloatingImage();
    void dropPendingPaste();

    // The common end of creating and opening a document.
    void finishNewDocument(const QString &title);
    // Failures while opening: close the half-opened document again and report.
    void abandonOpen(const QString &error);

    // Before a key that is a menu item's shortcut acts: runs the item's menu opening (a
    // paste is merged, the items' states settled); false when the menu is out of reach.
    bool shortcutMayAct(const QKeyEvent &key);
    // Whether a press on widget at position (its own coordinates) is on the cool bar: a
    // toolbar, a button of one, or the window's area around them.
    bool isOnCoolBar(const QWidget *widget, QPoint position) const;

    void setWindowTitleText(const QString &title);
    void setMenuEnabled(const QString &name, bool enabled);
    void setButtonEnabled(const QString &key, bool enabled);
    void setButtonValue(const QString &key, bool pressed);
    bool buttonValue(const QString &key) const;

    // Controls
    QWidget *m_central = nullptr;
    QFrame *m_fraTmb = nullptr;
    QWidget *m_picMain = nullptr;
    Document *m_document = nullptr;
    PageListModel *m_pageList = nullptr;
    ThumbnailStrip *m_picChild = nullptr;
    QScrollBar *m_vsTmb = nullptr;
    QSplitter *m_splitter = nullptr;
    int m_stripWidth = 0;   // pixels, while the strip and the page are shown side by side
    QFrame *m_fraEdt = nullptr;
    ImageView *m_ixMain = nullptr;
    AnnotationControl *m_nxMain = nullptr;
    QLabel *m_pnlLogin = nullptr;
    QLabel *m_pnlZoom = nullptr;
    QHash<QString, QAction *> m_menuItems;
    QHash<QString, QMenu *> m_menus;
    QHash<QString, QAction *> m_buttons;
    QActionGroup *m_modeGroup = nullptr;
    QMenu *m_mnuPopTmb = nullptr;

    // Window state
    QString m_tag = QStringLiteral("False");
    QString m_commandLine;
    bool m_shiftHeld = false;
    bool m_pastePending = false;
    bool m_floatDragging = false;
    int m_lastPointerX = 0;
    int m_lastPointerY = 0;
    int m_floatLeft = 0;     // floating image, view pixels from the visible top-left
    int m_floatTop = 0;
    int m_floatWidth = 0;
    int m_floatHeight = 0;
    int m_floatGrabX = 0;
    int m_floatGrabY = 0;
    QPointer<frmMagWindow> m_magnifier;
    QPointer<frmAnnoPalette> m_palette;
    bool m_loaded = false;
    Status m_registrationSaved;   // told at the first activation, over the window on screen
    bool m_awaitingExposure = false;   // shown, but not yet placed on screen by the window manager
    QString m_lastOpenError;
    quint64 m_displayRequest = 0;   // the newest page asked for the main view
    int m_pagingStep = 0;           // +1 or -1 while Next or Previous shows a page
    int m_pagesPressed = 0;         // Next and Previous pressed and not yet shown, added up
    bool m_pagingPressed = false;   // a step for them is on its way
    struct PageAhead {
        quint64 pageId = 0;
        std::shared_future<Result<Raster>> page;
    } m_pageAhead;
    std::unique_ptr<ArchiveCommands> m_archive;
    ScanControl *m_twnMain = nullptr;
    std::unique_ptr<RunningScan> m_scan;
};
