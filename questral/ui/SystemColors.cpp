/*
 * Repoints the controls' system colours at a Qt palette: a fixed table pairs each system colour
 * index with a palette role, and each pair is stored through setSystemColor as an OleColor built
 * from that role's red, green and blue.
 */
#include "questral/ui/SystemColors.h"

#include <QPalette>
#include <utility>

#include "questral/ui/OleColor.h"

namespace questral::ui {

void FollowPalette(const QPalette& palette) {
    // Every entry but grey text reads the Active group; grey text takes the Disabled group's text
    // colour, so that one is read directly in the table.
    const auto active = [&](QPalette::ColorRole role) {
        return palette.color(QPalette::Active, role);
    };
    const std::pair<std::uint32_t, QColor> scheme[] = {
        {4, active(QPalette::Window)},  // menu
        {kColorWindow, active(QPalette::Base)},
        {7, active(QPalette::WindowText)},  // menu text
        {kColorWindowText, active(QPalette::Text)},
        {12, active(QPalette::Dark)},  // application workspace
        {kColorHighlight, active(QPalette::Highlight)},
        {kColorHighlightText, active(QPalette::HighlightedText)},
        {kColorBtnFace, active(QPalette::Button)},
        {kColorBtnShadow, active(QPalette::Mid)},
        {kColorGrayText, palette.color(QPalette::Disabled, QPalette::Text)},
        {kColorBtnText, active(QPalette::ButtonText)},
        {20, active(QPalette::Light)},     // button highlight
        {21, active(QPalette::Shadow)},    // 3-D dark shadow
        {22, active(QPalette::Midlight)},  // 3-D light
        {kColorInfoText, active(QPalette::ToolTipText)},
        {kColorInfoBk, active(QPalette::ToolTipBase)},
        {29, active(QPalette::Highlight)},  // menu highlight
        {30, active(QPalette::Window)},     // menu bar
    };
    // Alpha is dropped. Entries are stored in table order, so a later pair for the same index
    // overwrites an earlier one.
    for (const auto& [index, c] : scheme)
        setSystemColor(index, rgbColor(c.red(), c.green(), c.blue()));
}

}  // namespace questral::ui
