#include "ferolin/base/capabilities.h"

#include "ferolin/base/failures.h"

namespace ferolin {

bool HAVE_MUPDF = false;
bool HAVE_IMAGING = false;
bool HAVE_NUMERIC = false;

std::string missing_component_message(const std::string& component) {
    return "Diese Funktion benötigt das Paket '" + component + "', das nicht installiert ist.";
}

void require_mupdf() {
    if (!HAVE_MUPDF) throw MissingComponentError(missing_component_message("MuPDF"));
}

}  // namespace ferolin
