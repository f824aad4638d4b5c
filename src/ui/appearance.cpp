#include "ui/appearance.h"

#include <QPalette>

namespace zv {

std::optional<QColor> StoredColor(int32_t rgb) {
    if (rgb == 0) return std::nullopt;
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

int32_t ColorToStored(const QColor& color) {
    return (color.red() << 16) | (color.green() << 8) | color.blue();
}

std::optional<QFont> StoredFont(const std::string& sizeName) {
    auto dot = sizeName.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= sizeName.size()) return std::nullopt;
    bool ok = false;
    int size = QString::fromStdString(sizeName.substr(0, dot)).toInt(&ok);
    if (!ok || size <= 0) return std::nullopt;
    QFont font(QString::fromStdString(sizeName.substr(dot + 1)));
    font.setPointSize(size);
    return font;
}

std::string FontToStored(const QFont& font) {
    int size = font.pointSize() > 0 ? font.pointSize() : 10;
    std::string text = std::to_string(size) + "." + font.family().toStdString();
    // The profile record holds 63 bytes with the terminator.
    if (text.size() > 62) text.resize(62);
    return text;
}

void ApplyStoredAppearance(QWidget* widget, int32_t backColor, int32_t foreColor,
                           const std::string& font) {
    QPalette pal = widget->palette();
    if (auto c = StoredColor(backColor)) {
        pal.setColor(QPalette::Window, *c);
        pal.setColor(QPalette::Button, *c);
        pal.setColor(QPalette::Base, *c);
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

}  // namespace zv
