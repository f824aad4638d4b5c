#include "ui/window/appearance.h"

#include <QFontDialog>
#include <QMenu>
#include <QPalette>

#include "core/app_state.h"

namespace zv {

std::optional<QColor> StoredColor(int32_t rgb) {
    if (rgb == 0) return std::nullopt;
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

int32_t ColorToStored(const QColor& color) {
    // 0 means "no colour" in the profile, so pure black is kept as the
    // nearest colour that is not 0; otherwise dropping black would do nothing.
    const int32_t rgb = (color.red() << 16) | (color.green() << 8) | color.blue();
    return rgb == 0 ? 0x010101 : rgb;
}

std::optional<QFont> StoredFont(const std::string& sizeName) {
    std::size_t dot = sizeName.find('.');
    if (dot == 0 || dot == std::string::npos || dot > 3) return std::nullopt;
    int size = 0;
    for (std::size_t i = 0; i < dot; ++i) {
        if (sizeName[i] < '0' || sizeName[i] > '9') return std::nullopt;
        size = size * 10 + (sizeName[i] - '0');
    }
    QString face = QString::fromUtf8(sizeName.substr(dot + 1)).trimmed();
    if (size <= 0 || face.isEmpty()) return std::nullopt;
    bool bold = false;
    bool italic = false;
    for (bool again = true; again;) {
        again = false;
        if (face.endsWith(QLatin1String(" Italic"))) {
            italic = again = true;
            face.chop(7);
        } else if (face.endsWith(QLatin1String(" Bold"))) {
            bold = again = true;
            face.chop(5);
        }
    }
    QFont font(face, size);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

std::string FontToStored(const QFont& font) {
    int size = font.pointSize() > 0 ? font.pointSize() : qRound(font.pointSizeF());
    if (size <= 0) size = 10;
    std::string face = font.family().toStdString();
    if (font.bold()) face += " Bold";
    if (font.italic()) face += " Italic";
    return CutToFontRecord(std::to_string(size) + "." + face);
}

std::string CutToFontRecord(std::string s) {
    const std::size_t max = kFontRecord - 1;  // the record ends with a NUL
    if (s.size() <= max) return s;
    std::size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
    return s;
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

std::optional<QFont> ChooseFontFromMenu(QWidget* widget, const QPoint& globalPos) {
    QMenu menu(widget);
    QAction* fontItem = menu.addAction(QObject::tr("Font..."));
    if (menu.exec(globalPos) != fontItem) return std::nullopt;
    bool ok = false;
    QFont chosen = QFontDialog::getFont(&ok, widget->font(), widget, QObject::tr("Font"),
                                        QFontDialog::DontUseNativeDialog);
    if (!ok) return std::nullopt;
    return chosen;
}

}  // namespace zv
