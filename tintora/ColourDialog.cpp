/*
 * Shows Qt's non-native colour dialog opened on the given colour, unpacked from 0x00BBGGRR, and
 * packs the chosen colour back; the invalid colour a cancel returns yields nothing.
 */
#include "tintora/ColourDialog.h"

#include <QColorDialog>

namespace tintora {

std::optional<Colour> QtColourDialog::choose(Colour start, QWidget* parent) {
    const QColor initial(start & 0xFF, start >> 8 & 0xFF, start >> 16 & 0xFF);
    const QColor chosen = QColorDialog::getColor(initial, parent, QStringLiteral("Color"),
                                                 QColorDialog::DontUseNativeDialog);
    if (!chosen.isValid()) return std::nullopt;
    return rgbColour(chosen.red(), chosen.green(), chosen.blue());
}

}  // namespace tintora
