#pragma once

#include "platform/Dialogs.h"

class QWidget;

namespace dialogs {

// Qt's font dialog on initial. It opens on the face that stands in for a face that is not
// installed, and on the installed style nearest to the weight and slant asked for; OK with
// the face or the style left as they opened gives back the face or style asked for, so no
// machine's fonts change a choice the user did not make.
std::optional<FontChoice> showFontDialog(const QString &title, const FontChoice &initial, QWidget *owner);

} // namespace dialogs
