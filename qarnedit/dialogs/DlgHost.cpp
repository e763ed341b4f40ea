/*
 * Finds a template's control by id and finds where sorted controls insert entries.
 */
#include "qarnedit/dialogs/DlgHost.h"

#include <stdexcept>

#include "platform/CaseBlindPath.h"

namespace qarnedit::dlg {

const DlgCtrl* DlgTemplate::find(CtrlId id) const {
    for (const DlgCtrl& c : controls)
        if (c.id == id) return &c;
    return nullptr;
}

// Scans past every entry not after `text` case-blind, so equals stay first; {"a","B"} with "b"
// gives 2. Holds only when `texts` is already in that order.
int dlg_SortedPosition(const std::vector<std::string>& texts, const std::string& text) {
    int pos = 0;
    while (pos < int(texts.size()) && platform::compareNoCase(texts[size_t(pos)], text) <= 0) ++pos;
    return pos;
}

}  // namespace qarnedit::dlg
