/*
 * Turns a stored colour value into an opaque QColor, either by unpacking its three component bytes
 * or, for a system colour, by mapping its index to a palette group and role and reading that entry
 * at call time.
 */
#include "controls/Colors.h"

namespace {

// Which palette entry stands for a system colour index. The button face,
// shadow and highlight are the ones a panel's bevels use; the rest follow the
// same pairing of meaning.
bool RoleOfSystemIndex(unsigned index, QPalette::ColorGroup* group, QPalette::ColorRole* role) {
    *group = QPalette::Active;
    switch (index) {
        case 5:
            *role = QPalette::Base;
            return true;
        case 8:
            *role = QPalette::WindowText;
            return true;
        case 13:
            *role = QPalette::Highlight;
            return true;
        case 14:
            *role = QPalette::HighlightedText;
            return true;
        case 15:
            *role = QPalette::Button;
            return true;
        case 16:
            *role = QPalette::Dark;
            return true;
        // The one index read from the Disabled group, overriding the Active default set above.
        case 17:
            *group = QPalette::Disabled;
            *role = QPalette::Text;
            return true;
        case 18:
            *role = QPalette::ButtonText;
            return true;
        case 20:
            *role = QPalette::Light;
            return true;
        case 21:
            *role = QPalette::Shadow;
            return true;
        case 22:
            *role = QPalette::Midlight;
            return true;
        case 23:
            *role = QPalette::ToolTipText;
            return true;
        case 24:
            *role = QPalette::ToolTipBase;
            return true;
        default:
            // The role stays unwritten here, so the caller must test the result before using it.
            return false;
    }
}

}  // namespace

QColor ColorToQColor(TColor color, const QPalette& palette) {
    if (IsSystemColor(color)) {
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
        if (!RoleOfSystemIndex(color & 0xFF, &group, &role)) return QColor(0, 0, 0);
        QColor resolved = palette.color(group, role);
        // A palette entry may be translucent; full alpha keeps fills from blending with what lies
        // beneath.
        resolved.setAlpha(255);
        return resolved;
    }
    // Bits 24-31 are ignored here: 0x000080FF gives red 255, green 128, blue 0.
    return QColor(RedOf(color), GreenOf(color), BlueOf(color));
}
