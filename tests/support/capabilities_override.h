// Tests record their own capabilities to try the refusals and fall-backs of a missing component.
#pragma once

#include "ferolin/base/capabilities.h"

namespace ferolin::test_support {

inline void set_mupdf_available(bool available) {
    Capabilities changed = capabilities();
    changed.mupdf = available;
    record_capabilities(changed);
}

inline void set_imaging_available(bool available) {
    Capabilities changed = capabilities();
    changed.imaging = available;
    record_capabilities(changed);
}

inline void set_ocr_available(bool available) {
    Capabilities changed = capabilities();
    changed.ocr = available;
    record_capabilities(changed);
}

}  // namespace ferolin::test_support
