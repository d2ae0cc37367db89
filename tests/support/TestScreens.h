#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <QString>

#include <fstream>
#include <string>

// The offscreen platform's screens for the tests. The first is the one Qt gives by default
// (800 x 800), where every window opens unless a test places it elsewhere; beside it, a
// 1024 x 768 laptop screen, a 1280 x 1024 screen at a scale factor of 2 (640 x 512 in
// the program's pixels), a large screen and a 1920 x 1080 screen at a scale factor of 2
// (960 x 540).
namespace testscreens {

// Qt makes the screen whose name comes first in order the primary one, whatever the order
// of the list: the names begin with letters that keep the default first.
inline const char *const kDefault = "a-default-800x800";
inline const char *const kLaptop = "b-laptop-1024x768";
inline const char *const kScaled = "c-scaled-1280x1024-by-2";
inline const char *const kLarge = "d-large-1920x1200";
inline const char *const kScaledFullHd = "e-scaled-1920x1080-by-2";

// Writes the platform's configuration to path; returns false when it cannot.
inline bool writeConfiguration(const std::string &path)
{
    std::ofstream out(path, std::ios::trunc);
    out << R"({"screens": [)"
        << R"({"name": ")" << kDefault << R"(", "x": 0, "y": 0, "width": 800, "height": 800},)"
        << R"({"name": ")" << kLaptop << R"(", "x": 800, "y": 0, "width": 1024, "height": 768},)"
        << R"({"name": ")" << kScaled << R"(", "x": 1824, "y": 0, "width": 640, "height": 512, "dpr": 2},)"
        << R"({"name": ")" << kLarge << R"(", "x": 2464, "y": 0, "width": 1920, "height": 1200},)"
        << R"({"name": ")" << kScaledFullHd << R"(", "x": 4384, "y": 0, "width": 960, "height": 540, "dpr": 2})"
        << "]}\n";
    out.close();
    return bool(out);
}

inline QScreen *screen(const char *name)
{
    const auto screens = QGuiApplication::screens();
    for (QScreen *s : screens) {
        if (s->name() == QLatin1String(name))
            return s;
    }
    return nullptr;
}

} // namespace testscreens
