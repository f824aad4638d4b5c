/*
 * Converts stored colours and fonts to Qt's types and back, and puts them on a widget. A colour of
 * 0 and an empty font text mean "not set"; they come back as nullopt, so the widget keeps what it
 * has.
 */
#include "ui/appearance.h"

#include <QFontDialog>
#include <QMenu>

#include <QPalette>

#include "ui/container_view.h"

namespace zv {

std::optional<QColor> StoredColor(int32_t rgb) {
    if (rgb == 0) return std::nullopt;
    // Red is in bits 16 to 23: 0xFF8000 gives 255, 128, 0. The top byte is ignored.
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

int32_t ColorToStored(const QColor& color) {
    // 0 means "no colour" in the profile, so pure black is kept as the
    // nearest colour that is not 0; otherwise dropping black would do nothing.
    const int32_t rgb = (color.red() << 16) | (color.green() << 8) | color.blue();
    return rgb == 0 ? 0x010101 : rgb;
}

std::optional<QFont> StoredFont(const std::string& sizeName) {
    QFont font;
    if (sizeName.empty() || !FontFromSizeName(sizeName, font)) return std::nullopt;
    return font;
}

std::string FontToStored(const QFont& font) { return FontToSizeName(font); }

void ApplyStoredAppearance(QWidget* widget, int32_t backColor, int32_t foreColor,
                           const std::string& font) {
    // Starts from the widget's own palette, so roles without a stored colour stay unchanged.
    QPalette pal = widget->palette();
    if (auto c = StoredColor(backColor)) {
        pal.setColor(QPalette::Window, *c);
        pal.setColor(QPalette::Button, *c);
        pal.setColor(QPalette::Base, *c);
        // Without this a plain widget would not paint its Window colour.
        widget->setAutoFillBackground(true);
    }
    if (auto c = StoredColor(foreColor)) {
        pal.setColor(QPalette::WindowText, *c);
        pal.setColor(QPalette::ButtonText, *c);
        pal.setColor(QPalette::Text, *c);
    }
    widget->setPalette(pal);
    if (auto f = StoredFont(font)) widget->setFont(*f);
}

std::optional<QFont> ChooseFontFromMenu(QWidget* widget, const QPoint& globalPos) {
    QMenu menu(widget);
    QAction* fontItem = menu.addAction(QObject::tr("Font..."));
    // A dismissed menu returns null, which also differs from the item.
    if (menu.exec(globalPos) != fontItem) return std::nullopt;
    bool ok = false;
    QFont chosen = QFontDialog::getFont(&ok, widget->font(), widget, QObject::tr("Font"),
                                        QFontDialog::DontUseNativeDialog);
    // On Cancel the dialog returns the initial font, so only `ok` tells the cases apart.
    if (!ok) return std::nullopt;
    return chosen;
}

}  // namespace zv
