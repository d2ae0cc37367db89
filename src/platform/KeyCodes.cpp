/*
 * Translates Qt keys, modifiers and mouse buttons into virtual-key codes and bit masks. Letters,
 * digits and function keys follow from their ranges, keypad keys from keypadKey when the keypad
 * modifier is set, and any other key from kKeyTable, with 0 for a key none of these knows.
 */
#include "platform/KeyCodes.h"

#include <utility>

namespace keycodes {
namespace {

// Keys whose code does not follow from a range. Shifted punctuation of a US layout maps
// to the key it is typed on, as a virtual key names the key rather than the character.
constexpr std::pair<int, int> kKeyTable[] = {
    {Qt::Key_Backspace, VkBack}, {Qt::Key_Tab, VkTab}, {Qt::Key_Backtab, VkTab},
    {Qt::Key_Return, VkReturn}, {Qt::Key_Enter, VkReturn}, {Qt::Key_Shift, VkShift},
    {Qt::Key_Control, VkControl}, {Qt::Key_Alt, VkMenu}, {Qt::Key_AltGr, VkMenu},
    {Qt::Key_Pause, VkPause}, {Qt::Key_CapsLock, VkCapital}, {Qt::Key_Escape, VkEscape},
    {Qt::Key_Space, VkSpace}, {Qt::Key_PageUp, VkPrior}, {Qt::Key_PageDown, VkNext},
    {Qt::Key_End, VkEnd}, {Qt::Key_Home, VkHome}, {Qt::Key_Left, VkLeft}, {Qt::Key_Up, VkUp},
    {Qt::Key_Right, VkRight}, {Qt::Key_Down, VkDown}, {Qt::Key_Print, VkSnapshot},
    {Qt::Key_Insert, VkInsert}, {Qt::Key_Delete, VkDelete}, {Qt::Key_Meta, 91},
    {Qt::Key_Menu, 93}, {Qt::Key_NumLock, 144}, {Qt::Key_ScrollLock, 145},
    {Qt::Key_Semicolon, 186}, {Qt::Key_Colon, 186}, {Qt::Key_Equal, 187}, {Qt::Key_Plus, 187},
    {Qt::Key_Comma, 188}, {Qt::Key_Less, 188}, {Qt::Key_Minus, 189}, {Qt::Key_Underscore, 189},
    {Qt::Key_Period, 190}, {Qt::Key_Greater, 190}, {Qt::Key_Slash, 191}, {Qt::Key_Question, 191},
    {Qt::Key_QuoteLeft, 192}, {Qt::Key_AsciiTilde, 192}, {Qt::Key_BracketLeft, 219},
    {Qt::Key_BraceLeft, 219}, {Qt::Key_Backslash, 220}, {Qt::Key_Bar, 220},
    {Qt::Key_BracketRight, 221}, {Qt::Key_BraceRight, 221}, {Qt::Key_Apostrophe, 222},
    {Qt::Key_QuoteDbl, 222}, {Qt::Key_Exclam, '1'}, {Qt::Key_At, '2'}, {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'}, {Qt::Key_Percent, '5'}, {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'}, {Qt::Key_Asterisk, '8'}, {Qt::Key_ParenLeft, '9'},
    {Qt::Key_ParenRight, '0'}, {Qt::Key_Clear, 12}, {Qt::Key_Help, 47},
};

// Keypad digits run upward from 96, so Key_5 gives 101. Any other key without a keypad code gives
// 0, which makes virtualKey fall through to the ordinary mapping.
int keypadKey(int qtKey)
{
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return 96 + (qtKey - Qt::Key_0);
    switch (qtKey) {
    case Qt::Key_Asterisk: return 106;
    case Qt::Key_Plus: return 107;
    case Qt::Key_Minus: return 109;
    case Qt::Key_Period: return 110;
    case Qt::Key_Slash: return 111;
    default: return 0;
    }
}

} // namespace

int virtualKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // The keypad is checked first; otherwise keypad plus or minus would take the main keyboard's
    // code from the table.
    if (modifiers & Qt::KeypadModifier) {
        if (const int code = keypadKey(qtKey))
            return code;
    }
    // Qt's letter keys are one contiguous range, so any letter, whatever its case, maps to its
    // uppercase code.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 'A' + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return '0' + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return VkF1 + (qtKey - Qt::Key_F1);
    // A linear search of the table; the first entry that matches wins.
    for (const auto &[key, code] : kKeyTable) {
        if (key == qtKey)
            return code;
    }
    return 0;
}

// Only Shift, Control and Alt are reported; any other modifier is dropped.
int shiftState(Qt::KeyboardModifiers modifiers)
{
    int state = 0;
    if (modifiers & Qt::ShiftModifier)
        state |= ShiftMask;
    if (modifiers & Qt::ControlModifier)
        state |= CtrlMask;
    if (modifiers & Qt::AltModifier)
        state |= AltMask;
    return state;
}

// Buttons held together are OR-ed into one code; any button other than left, right and middle is
// dropped.
int buttonCode(Qt::MouseButtons buttons)
{
    int code = 0;
    if (buttons & Qt::LeftButton)
        code |= LeftButton;
    if (buttons & Qt::RightButton)
        code |= RightButton;
    if (buttons & Qt::MiddleButton)
        code |= MiddleButton;
    return code;
}

} // namespace keycodes
