#pragma once

// The screen facts and the program-wide mouse pointer.
namespace screen {

// Twips (1/1440 inch) per screen pixel, horizontally and vertically.
double twipsPerPixelX();
double twipsPerPixelY();

enum Pointer { Default = 0, Hourglass = 11 };

// The busy pointer for long work: Hourglass shows it over every window, Default restores
// the normal pointer. Setting the same value twice is harmless.
void setMousePointer(int pointer);
int mousePointer();

// Shows the busy pointer for a scope and restores the default on every way out.
class BusyPointer {
public:
    BusyPointer() { setMousePointer(Hourglass); }
    ~BusyPointer() { setMousePointer(Default); }
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;
};

} // namespace screen
