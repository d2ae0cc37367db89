/*
 * Makes an image view fit its whole page and fit again on each resize, through an event filter
 * parented to the view. It also shows a file's page, loading again at the clamped page when the
 * one asked for is outside the file's range.
 */
#include "collections/FittedPreview.h"

#include "platform/view/ImageView.h"

#include <QEvent>

#include <algorithm>

namespace {

constexpr int kWholePage = 2;

class RefitOnResize : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            auto *view = static_cast<ImageView *>(watched);
            if (view->hasImage())
                view->ZoomToFit(kWholePage);
        }
        return false;
    }
};

} // namespace

void makeFittedPreview(ImageView *view)
{
    view->installEventFilter(new RefitOnResize(view));
}

void showPreviewPage(ImageView *view, const QString &path, int page)
{
    view->setPageNumber(page);
    view->setFileName(path);
    if (view->FileType() == 0 && !path.isEmpty()) {
        const int count = view->PageCount(path);
        // Page 5 of a 3-page file is shown as page 3, and page 0 as page 1.
        if (count >= 1 && (page < 1 || page > count)) {
            view->setPageNumber(std::clamp(page, 1, count));
            view->setFileName(path);
        }
    }
    if (view->FileType() != 0)
        view->ZoomToFit(kWholePage);
}
