// The optional components: whether this build holds them, the flags that the start-up probe
// sets when they also start, and the refusal of a tool whose component is missing.
#pragma once

#include <string>

namespace ferolin {

// The optional components that started.
struct Capabilities {
    bool mupdf = false;    // rendering and editing back end
    bool imaging = false;  // raster image library
    bool numeric = false;  // numeric arrays for the black-border detection
    bool ocr = false;      // text recognition with its German and English language data
};

// What the start-up probes found; nothing is there before they ran.
const Capabilities& capabilities();
// Records what a probe found (tests record their own to try refusals and fall-backs). Throws
// std::logic_error once freeze_capabilities() has run.
void record_capabilities(const Capabilities& found);
// Called by each program when its probes are done, before any window or job exists: from then
// on the capabilities never change, and every thread may read them.
void freeze_capabilities();

// Whether this build holds the optional components at all; the flags also need them to start.
#ifdef FEROLIN_WITH_MUPDF
inline constexpr bool MUPDF_BUILT_IN = true;
#else
inline constexpr bool MUPDF_BUILT_IN = false;
#endif
#ifdef FEROLIN_WITH_VIPS
inline constexpr bool VIPS_BUILT_IN = true;
#else
inline constexpr bool VIPS_BUILT_IN = false;
#endif
#ifdef FEROLIN_WITH_TESSERACT
inline constexpr bool OCR_BUILT_IN = true;
#else
inline constexpr bool OCR_BUILT_IN = false;
#endif

// Text recognition as missing-package messages name it.
inline constexpr const char* OCR_COMPONENT = "Tesseract mit deutschen und englischen Sprachdaten";

// The largest image or rendered page accepted, in pixels: far above any camera, far below what
// would exhaust memory when decoded.
inline constexpr long long MAX_IMAGE_PIXELS = 100'000'000;

// Message of MissingComponentError for one component name, e.g. "PyMuPDF".
std::string missing_component_message(const std::string& component);

// Throws MissingComponentError unless MuPDF is available.
void require_mupdf();

}  // namespace ferolin
