#pragma once

#include <QByteArray>
#include "platform/view/PictureScreen.h"


class AnnotationControl;
class ImageView;
class QLabel;
class frmImgClnt;
struct Raster;

// The full-screen view: the open document's pages one at a time on a black screen, fitted
// to it or at 100 %, with each page's annotations and a line naming the keys. It reads the
// document through the main window and changes nothing in it; when it closes, the main
// window makes the page last shown its current page.
class frmFullScreen : public PictureScreen {
    Q_OBJECT

public:
    explicit frmFullScreen(frmImgClnt &mainWindow);
    ~frmFullScreen() override;

    QLabel *lblMsg() const { return m_lblMsg; }
    ImageView *ixFS() const { return view(); }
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
    void Form_KeyUp(int keyCode) override;

private:
    void Form_Activate();
    void Form_Unload();
    void stepPage(int step);
    // Puts page `page` and its annotation layer on screen.
    void showPage(int page);
    void showImageAndLayer(const Raster &image, const QByteArray &layer);
    void layOutMessageLine();

    frmImgClnt &m_main;
    QLabel *m_lblMsg = nullptr;
    AnnotationControl *m_nxFS = nullptr;

    bool m_limitZoom = false;
    int m_fsCurPage = 0;
    int m_fsPageCount = 0;
    bool m_activated = false;
    bool m_unloaded = false;
};
