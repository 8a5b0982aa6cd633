// The window's two typefaces, at the pixel heights the layout was drawn for.
#pragma once

#include <QFont>

// Makes Tahoma known to Qt when fontconfig does not list it, from the copy
// Debian's fonts-wine installs; does nothing when it is absent. Runs once.
void RegisterFonts();

// Tahoma, 11 pixels high; another sans-serif face when Tahoma is missing.
QFont FormFont();

// Arial, 11 pixels high, italic; Liberation Sans (metric-compatible) where
// Arial is missing.
QFont BannerFont();
