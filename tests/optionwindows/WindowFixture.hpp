#pragma once
// The option windows on Qt's offscreen platform: one QApplication for the test program, and
// helpers that drive a window's real controls with QTest.

#include "platform/ui/qt/DialogWindow.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace tr::test {

QApplication& qtApp();

// Clicks the button of number `id` with the mouse.
inline void click(DialogWindow& window, int id) {
    auto* button = window.control<QAbstractButton>(id);
    ASSERT_NE(button, nullptr) << "no button " << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

// Replaces the text of the edit `id` by typing `text` into it.
inline void type(DialogWindow& window, int id, const QString& text) {
    auto* edit = window.control<QLineEdit>(id);
    ASSERT_NE(edit, nullptr) << "no edit " << id;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

} // namespace tr::test
