#pragma once

#include <QStringList>

// The fonts a machine has decide which faces and styles Qt offers. A check that must hold on
// a machine with other fonts than this one starts with
//
//     if (ranWithOnlyTheseFonts({dejaVuFont("DejaVuSans.ttf"), ...}))
//         return;
//
// In the test process this runs the same test again in a child process of the test program
// whose fontconfig knows only those font files (none of the machine's fonts, aliases or
// settings), records its outcome as this test's and returns true. In the child it returns
// false and the test goes on.
bool ranWithOnlyTheseFonts(const QStringList &fontFiles);

// Where Debian installs the DejaVu font file of this name (fonts-dejavu-core and -extra).
QString dejaVuFont(const QString &fileName);
