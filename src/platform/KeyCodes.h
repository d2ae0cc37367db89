#pragma once

#include <Qt>

// The numbering the program's handlers speak: Windows virtual key codes, the shift-state
// bits and the mouse-button bits of the classic control events.
namespace keycodes {

enum : int {
    VkBack = 8, VkTab = 9, VkReturn = 13, VkShift = 16, VkControl = 17, VkMenu = 18,
    VkPause = 19, VkCapital = 20, VkEscape = 27, VkSpace = 32, VkPrior = 33, VkNext = 34,
    VkEnd = 35, VkHome = 36, VkLeft = 37, VkUp = 38, VkRight = 39, VkDown = 40,
    VkSnapshot = 44, VkInsert = 45, VkDelete = 46, VkF1 = 112,
};

enum : int { ShiftMask = 1, CtrlMask = 2, AltMask = 4 };
enum : int { LeftButton = 1, RightButton = 2, MiddleButton = 4 };

// The virtual key code of a Qt key (keypad keys when modifiers has KeypadModifier);
// 0 for keys without one.
int virtualKey(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// 1 Shift, 2 Ctrl, 4 Alt, or-ed.
int shiftState(Qt::KeyboardModifiers modifiers);

// 1 left, 2 right, 4 middle, or-ed; other buttons are left out.
int buttonCode(Qt::MouseButtons buttons);

} // namespace keycodes
