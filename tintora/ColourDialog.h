#pragma once
// The colour dialog, behind an interface so tests can answer it.

#include <optional>

#include "tintora/Colour.h"

class QWidget;

namespace tintora {

class ColourDialog {
public:
    virtual ~ColourDialog() = default;
    // The colour the user chose, starting from `start`; nothing when the dialog was cancelled.
    virtual std::optional<Colour> choose(Colour start, QWidget* parent) = 0;
};

// Qt's own colour dialog, with its custom colours open.
class QtColourDialog final : public ColourDialog {
public:
    std::optional<Colour> choose(Colour start, QWidget* parent) override;
};

}  // namespace tintora
