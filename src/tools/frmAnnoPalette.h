#pragma once

#include <QHash>
#include <QWidget>

class AnnotationControl;
class QToolButton;

// The annotation tool palette: a small window floating over the main view with one button
// per annotation tool. A click makes that tool the annotation control's current tool; the
// pressed button always shows the control's current tool. Closing it puts the pointer
// tool back and tells its owner (closed()).
class frmAnnoPalette : public QWidget {
    Q_OBJECT
public:
    frmAnnoPalette(AnnotationControl &control, QWidget *owner);

    // Places the palette 150 twips right of and below anchor's top-left corner (the main view).
    void placeOver(const QWidget *anchor);

    // Presses the button of the control's current tool ("arrow" for the pointer, none or any
    // other code).
    void fnShowCurrTool();
    // Makes the tool of a button key current; an unknown key changes nothing.
    void fnSelectTool(const QString &key);
    QToolButton *button(const QString &key) const { return m_buttons.value(key); }

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    AnnotationControl &m_control;
    QHash<QString, QToolButton *> m_buttons;
};
