#include "common/modVars.h"

ModVars modVars;
ModTCP modTCP;

void resetSharedState()
{
    // The slide-show parameters are the album manager's and survive a reset of the rest.
    ModVars fresh;
    fresh.Slides = modVars.Slides;
    fresh.SlideMode = modVars.SlideMode;
    fresh.SlideInterval = modVars.SlideInterval;
    fresh.SlideCount = modVars.SlideCount;
    fresh.SlideLoop = modVars.SlideLoop;
    fresh.SlideShowPath = modVars.SlideShowPath;
    fresh.SlideLimitZoom = modVars.SlideLimitZoom;
    modVars = fresh;
    modTCP = ModTCP{};
}
