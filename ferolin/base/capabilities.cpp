/*
 * Holds the one process-wide record of the components that started. It can be replaced as a whole
 * until the freeze; after that it is only read.
 */
#include "ferolin/base/capabilities.h"

#include <stdexcept>

#include "ferolin/base/failures.h"

namespace ferolin {

namespace {

// Written only before freeze_capabilities(), by the one thread that starts the program.
Capabilities found_capabilities;
bool frozen = false;

}  // namespace

const Capabilities& capabilities() {
    return found_capabilities;
}

void record_capabilities(const Capabilities& found) {
    // Refusing late writes is what lets several threads read the record without a lock.
    if (frozen) throw std::logic_error("The capabilities are fixed once the program has started.");
    found_capabilities = found;
}

void freeze_capabilities() {
    frozen = true;
}

std::string missing_component_message(const std::string& component) {
    return "Diese Funktion benötigt das Paket '" + component + "', das nicht installiert ist.";
}

void require_mupdf() {
    if (!capabilities().mupdf) throw MissingComponentError(missing_component_message("MuPDF"));
}

}  // namespace ferolin
