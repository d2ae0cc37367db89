#include "bench_open.h"

#include <QString>

#include <cstring>

int main(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--open") == 0)
            return runOpenBench(QString::fromLocal8Bit(argv[i + 1]));
    }
    return 0;
}
