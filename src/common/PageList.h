#pragma once

#include <QList>
#include <QString>

// Pages named as a message names them, runs of three or more neighbours joined: "page 3",
// "pages 2 and 3", "pages 2 to 5", "pages 1, 3 and 6 to 8". Takes 0-based page indexes, in ascending order; names them 1-based.
QString pageListText(const QList<int> &indexes);
