#include "qarnedit/dialogs/DlgHost.h"

#include <stdexcept>

#include "qarnedit/engine/Util.h"

namespace qarnedit::dlg {

const DlgCtrl* DlgTemplate::find(CtrlId id) const {
    for (const DlgCtrl& c : controls)
        if (c.id == id) return &c;
    return nullptr;
}

namespace {

int compareNoCase(const std::string& a, const std::string& b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(util_LowerAscii(a[i]));
        const auto y = static_cast<unsigned char>(util_LowerAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

int dlg_SortedPosition(const std::vector<std::string>& texts, const std::string& text) {
    int pos = 0;
    while (pos < int(texts.size()) && compareNoCase(texts[size_t(pos)], text) <= 0) ++pos;
    return pos;
}

}  // namespace qarnedit::dlg
