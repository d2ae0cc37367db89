#pragma once

#include <QString>

// The keyword search over n album lines that hold the keyword, in 100 album files spread
// over 20 folders (with as many lines that do not), printed as one JSON line: search_ms
// (the walk, the albums read, the results listed), results, albums.
int runKeywordBench(int count);
