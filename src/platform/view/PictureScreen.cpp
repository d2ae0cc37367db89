#include "platform/view/PictureScreen.h"

#include "platform/KeyCodes.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

PictureScreen::PictureScreen(QWidget *owner, const QString &viewName)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    setPalette(black);
    setAutoFillBackground(true);

    m_view = new ImageView(this);
    m_view->setObjectName(viewName);
    m_view->setBackColor(Qt::black);
    // The window takes every key itself; the view only shows the picture.
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->installEventFilter(this);
    m_view->hide();
    connect(m_view, &ImageView::MouseUp, this, [this] { reject(); });
}

QLabel *PictureScreen::makeTextLabel(const QString &name)
{
    auto *label = new QLabel(this);
    label->setObjectName(name);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    font.setBold(true);
    label->setFont(font);
    return label;
}

bool PictureScreen::clickCloses(QWidget *) const
{
    return true;
}

void PictureScreen::handleKey(QKeyEvent *event)
{
    const int code = keycodes::virtualKey(event->key(), event->modifiers());
    if (event->type() == QEvent::KeyPress) {
        if (!event->isAutoRepeat())
            m_keysDown.insert(code);
        return;
    }
    // A held key repeats its press and release; it is acted on once, when let go.
    if (!event->isAutoRepeat() && m_keysDown.remove(code))
        Form_KeyUp(code);
}

void PictureScreen::keyPressEvent(QKeyEvent *event)
{
    // Not the dialog's own keys: Esc closes on its release, and Enter is a step.
    handleKey(event);
    event->accept();
}

void PictureScreen::keyReleaseEvent(QKeyEvent *event)
{
    handleKey(event);
    event->accept();
}

bool PictureScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        handleKey(static_cast<QKeyEvent *>(event));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void PictureScreen::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    QWidget *under = childAt(event->position().toPoint());
    if (clickCloses(under ? under : this))
        reject();
}
