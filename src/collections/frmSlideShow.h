#pragma once

#include "platform/view/PictureScreen.h"

class AnnotationControl;
class QLabel;
class QTimer;

// The slide show: the album's pictures one after another on a black screen, each page
// with the annotations stored in its file. It reads only the slide-show parameters the
// album manager leaves in the shared state (SlideFiles, SlidePages, SlideMode, ...).
// "AUTO" moves on with a timer (P pauses, C continues); "MANUAL" moves with the arrow and
// page keys. Esc or a click on the picture or the background ends it.
class frmSlideShow : public PictureScreen {
    Q_OBJECT

public:
    explicit frmSlideShow(QWidget *owner = nullptr);
    ~frmSlideShow() override;

    ImageView *ixSS() const { return view(); }
    AnnotationControl *nxSS() const { return m_nxSS; }
    QLabel *lblInfo() const { return m_lblInfo; }
    QLabel *lblPath() const { return m_lblPath; }
    QTimer *tmrInt() const { return m_tmrInt; }
    int CurSlide() const { return m_curSlide; }

    // A key released (Windows key code), as the window acts on it.
    void Form_KeyUp(int keyCode) override;
    void tmrInt_Timer();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool clickCloses(QWidget *child) const override;

private:
    void Form_Activate();
    void fnShowSlide();
    void placeLabels();
    void fitPicture();
    void nextSlide();
    void previousSlide();

    AnnotationControl *m_nxSS = nullptr;
    QLabel *m_lblInfo = nullptr;
    QLabel *m_lblPath = nullptr;
    QTimer *m_tmrInt = nullptr;
    int m_curSlide = 0;
    bool m_activated = false;
};
