#pragma once

// Stored colours and fonts of the windows: colours as 0x00RRGGBB (0 means
// "not set, use the desktop's"), fonts as "size.face" text ("10.DejaVu
// Sans", a bold or italic face with " Bold" or " Italic" after its name).

#include <QColor>
#include <QFont>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

namespace zv {

std::optional<QColor> StoredColor(int32_t rgb);
int32_t ColorToStored(const QColor& color);
// Nothing for an empty or malformed record.
std::optional<QFont> StoredFont(const std::string& sizeName);
// At most the 62 bytes of text a font record holds.
std::string FontToStored(const QFont& font);
// A font record's text cut to those 62 bytes, never inside a character.
std::string CutToFontRecord(std::string sizeName);

// Applies the stored background/foreground colours and font to a widget;
// values that are not set leave the widget's own.
void ApplyStoredAppearance(QWidget* widget, int32_t backColor, int32_t foreColor,
                           const std::string& font);

// The font choice of a window's context menu: a "Font..." item, then the
// font dialog starting from the widget's font. Nothing when either is left.
std::optional<QFont> ChooseFontFromMenu(QWidget* widget, const QPoint& globalPos);

}  // namespace zv
