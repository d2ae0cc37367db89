#pragma once

#include "collections/AlbumSlides.h"
#include "platform/view/PictureScreen.h"

#include <atomic>
#include <memory>

class AnnotationControl;
class QLabel;
class QTimer;

// The slide show: the album's pictures one after another on a black screen, each page
// with the annotations stored in its file. It reads only the slide-show parameters the
// album manager leaves in the shared state (Slides, SlideMode, ...).
// "AUTO" moves on with a timer (P pauses, C continues); "MANUAL" moves with the arrow and
// page keys. Esc or a click on the picture or the background ends it. A picture that cannot
// be shown leaves the screen black and the show goes on; a show none of whose pictures can
// be shown ends and says so.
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
    // Looks for a picture that can be shown off the window's thread; ends the show when none can.
    void lookForAPictureToShow();
    void endNothingToShow();

    AnnotationControl *m_nxSS = nullptr;
    QLabel *m_lblInfo = nullptr;
    QLabel *m_lblPath = nullptr;
    QTimer *m_tmrInt = nullptr;
    int m_curSlide = 0;
    bool m_activated = false;
    std::shared_ptr<const SlideList> m_slides;   // the show's pictures, as handed over when it started
    SlidePaths m_paths;
    int m_failedInARow = 0;                      // pictures that could not be shown since the last that could
    std::shared_ptr<std::atomic<bool>> m_stopLooking;
};
