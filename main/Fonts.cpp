/*
 * Builds the window's fonts from ordered fallback lists through one helper, so both keep the same
 * pixel height whatever the screen's DPI.
 */
#include "main/Fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

#ifndef TABHAUL_TAHOMA_FONT
#define TABHAUL_TAHOMA_FONT "/usr/share/wine/fonts/tahoma.ttf"
#endif

namespace {

constexpr int kFontPixels = 11;

QFont PixelFont(const QStringList& families, bool italic) {
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(kFontPixels);
    font.setItalic(italic);
    return font;
}

}  // namespace

void RegisterFonts() {
    // The static's initialiser runs on the first call only and yields true even when no font file
    // was found, so a missing file is not looked for again.
    static const bool once = [] {
        if (QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) return true;
        const QString path = QStringLiteral(TABHAUL_TAHOMA_FONT);
        if (QFile::exists(path)) QFontDatabase::addApplicationFont(path);
        return true;
    }();
    (void)once;
}

QFont FormFont() {
    RegisterFonts();
    return PixelFont({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("Liberation Sans")},
                     false);
}

QFont BannerFont() {
    return PixelFont({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")}, true);
}
