/*
 * Checks that Qt key codes with their modifiers turn into numeric virtual-key codes, and that
 * modifier and mouse-button flags turn into small bit masks, each case compared against a fixed
 * number.
 */
#include "platform/KeyCodes.h"

#include <gtest/gtest.h>

TEST(KeyCodes, QtKeysMapToVirtualKeys)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        int code;
    };
    // The modifiers change the result: keypad 5 gives 101 where the plain digit 5 gives 53, Shift
    // with '!' gives 49 (the code of its digit key, 1), and an unknown key gives 0.
    const Case cases[] = {
        {Qt::Key_Delete, Qt::NoModifier, 46},    {Qt::Key_Escape, Qt::NoModifier, 27},
        {Qt::Key_Shift, Qt::NoModifier, 16},     {Qt::Key_Control, Qt::NoModifier, 17},
        {Qt::Key_PageUp, Qt::NoModifier, 33},    {Qt::Key_PageDown, Qt::NoModifier, 34},
        {Qt::Key_End, Qt::NoModifier, 35},       {Qt::Key_Home, Qt::NoModifier, 36},
        {Qt::Key_Left, Qt::NoModifier, 37},      {Qt::Key_Up, Qt::NoModifier, 38},
        {Qt::Key_Right, Qt::NoModifier, 39},     {Qt::Key_Down, Qt::NoModifier, 40},
        {Qt::Key_A, Qt::NoModifier, 65},         {Qt::Key_Z, Qt::NoModifier, 90},
        {Qt::Key_0, Qt::NoModifier, 48},         {Qt::Key_9, Qt::NoModifier, 57},
        {Qt::Key_F1, Qt::NoModifier, 112},       {Qt::Key_F12, Qt::NoModifier, 123},
        {Qt::Key_Return, Qt::NoModifier, 13},    {Qt::Key_Space, Qt::NoModifier, 32},
        {Qt::Key_5, Qt::KeypadModifier, 101},    {Qt::Key_Exclam, Qt::ShiftModifier, 49},
        {Qt::Key_unknown, Qt::NoModifier, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(keycodes::virtualKey(c.key, c.modifiers), c.code);
    }
}

TEST(KeyCodes, ShiftStateAndButtons)
{
    EXPECT_EQ(keycodes::shiftState(Qt::NoModifier), 0);
    EXPECT_EQ(keycodes::shiftState(Qt::ShiftModifier), 1);
    // Shift counts 1, Control and Alt together 6; with Meta added as well the result is still 7,
    // so Meta adds no bit.
    EXPECT_EQ(keycodes::shiftState(Qt::ControlModifier | Qt::AltModifier), 6);
    EXPECT_EQ(keycodes::shiftState(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier), 7);
    EXPECT_EQ(keycodes::buttonCode(Qt::LeftButton), 1);
    EXPECT_EQ(keycodes::buttonCode(Qt::RightButton), 2);
    EXPECT_EQ(keycodes::buttonCode(Qt::MiddleButton), 4);
    // Buttons combine as bits: left 1 and right 2 give 3, and a button outside the three, such as
    // Back, gives 0.
    EXPECT_EQ(keycodes::buttonCode(Qt::LeftButton | Qt::RightButton), 3);
    EXPECT_EQ(keycodes::buttonCode(Qt::BackButton), 0);
}
