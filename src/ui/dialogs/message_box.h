#pragma once

// The program's message boxes: MB_* styles shown as a QMessageBox, the
// answer given back as an MBID_* id. Main thread only.

#include <QMessageBox>
#include <cstdint>
#include <string>

class QWidget;

namespace zv {

// The Qt button that stands for an MBID_ answer (Enter shows as OK).
QMessageBox::StandardButton StandardButtonFor(int mbid);
QMessageBox::Icon IconFor(uint32_t style);

// Builds the box for a style without showing it (the caller owns it).
QMessageBox* MakeMessageBox(QWidget* owner, const std::string& text, const std::string& title,
                            uint32_t style);
// The MBID_ answer of a box made by MakeMessageBox after it has closed.
int MessageBoxAnswer(const QMessageBox& box, uint32_t style);

// Shows the box modally and returns the answer.
int ShowMessageBox(QWidget* owner, const std::string& text, const std::string& title,
                   uint32_t style);

}  // namespace zv
