#pragma once

#include <QByteArray>
#include <QDialog>
#include <QSet>

class AnnotationControl;
class ImageView;
class QLabel;
class frmImgClnt;
struct Raster;

// The full-screen view: the open document's pages one at a time on a black screen, fitted
// to it or at 100 %, with each page's annotations and a line naming the keys. It reads the
// document through the main window and changes nothing in it; when it closes, the main
// window makes the page last shown its current page.
class frmFullScreen : public QDialog {
    Q_OBJECT

public:
    explicit frmFullScreen(frmImgClnt &mainWindow);
    ~frmFullScreen() override;

    QLabel *lblMsg() const { return m_lblMsg; }
    ImageView *ixFS() const { return m_ixFS; }
    AnnotationControl *nxFS() const { return m_nxFS; }

    bool LimitZoom() const { return m_limitZoom; }
    int FsCurPage() const { return m_fsCurPage; }
    int FsPageCount() const { return m_fsPageCount; }

    // Sizes and centres the page view below the message line and writes the message.
    void fnFitToScreen();

    // Closing hands the page on screen to the main window, whichever way the window closes.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Activate();
    void Form_KeyUp(int keyCode);
    void Form_Unload();
    void stepPage(int step);
    // Puts page `page` and its annotation layer on screen.
    void showPage(int page);
    void showImageAndLayer(const Raster &image, const QByteArray &layer);
    void layOutMessageLine();
    // Whether a key event is one the window acts on (its press was seen here).
    bool handleKey(QKeyEvent *event);

    frmImgClnt &m_main;
    QLabel *m_lblMsg = nullptr;
    ImageView *m_ixFS = nullptr;
    AnnotationControl *m_nxFS = nullptr;

    bool m_limitZoom = false;
    int m_fsCurPage = 0;
    int m_fsPageCount = 0;
    bool m_activated = false;
    bool m_unloaded = false;
    // Keys pressed while this window had them: a release whose press went elsewhere (the
    // Enter that chose the menu command) is not a command here.
    QSet<int> m_keysDown;
};
