// The optional components: whether this build holds them, the flags that the start-up probe
// sets when they also start, and the refusal of a tool whose component is missing.
#pragma once

#include <string>

namespace ferolin {

// Capability flags: written once by probe_components() before any window exists and only
// read afterwards (tests set them directly to exercise refusals and fall-backs).
extern bool HAVE_MUPDF;    // rendering and editing back end
extern bool HAVE_IMAGING;  // raster image library
extern bool HAVE_NUMERIC;  // numeric arrays for the black-border detection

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

// The largest image or rendered page accepted, in pixels: far above any camera, far below what
// would exhaust memory when decoded.
inline constexpr long long MAX_IMAGE_PIXELS = 100'000'000;

// Message of MissingComponentError for one component name, e.g. "PyMuPDF".
std::string missing_component_message(const std::string& component);

// Throws MissingComponentError unless MuPDF is available.
void require_mupdf();

}  // namespace ferolin
