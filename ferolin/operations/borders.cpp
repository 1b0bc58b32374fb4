#include "ferolin/operations/borders.h"

#include <algorithm>
#include <cmath>

#include <vector>

#include "ferolin/operations/conventions.h"

#ifdef FEROLIN_WITH_MUPDF
#include "ferolin/mupdf/mupdf_document.h"
#include "ferolin/operations/page_walk.h"
#endif

namespace ferolin {
namespace {

void require_components() {
    require_mupdf();
    if (!capabilities().numeric) throw MissingComponentError(missing_component_message("Numerik"));
}

// How many lines in a row, from the first of `counts` onward (or from the last, backward), are
// heavy: at least `border_ratio` of their `length` pixels black. A scan border touches the edge
// of the page and runs dark from there inward; the first lines may be lighter by rounding.
int heavy_run_from_edge(const std::vector<int>& counts, int length, bool from_end, const BorderParameters& parameters) {
    constexpr int EDGE_ROUNDING = 2;
    const int n = static_cast<int>(counts.size());
    const auto heavy = [&](int i) {
        const int line = from_end ? n - 1 - i : i;
        return static_cast<double>(counts[line]) / length >= parameters.border_ratio;
    };
    int start = 0;
    while (start < EDGE_ROUNDING && start < n && !heavy(start)) ++start;
    int end = start;
    while (end < n && heavy(end)) ++end;
    return end - start >= parameters.min_border_px ? end : 0;
}

// The first line after a border at the start of `counts` and the first line of one at its
// end, or -1. A dark run that reaches beyond the outer 30 % (a dark slide) is no border.
std::pair<int, int> border_edges(const std::vector<int>& counts, int length, const BorderParameters& parameters) {
    const int n = static_cast<int>(counts.size());
    const int leading = heavy_run_from_edge(counts, length, false, parameters);
    const int trailing = heavy_run_from_edge(counts, length, true, parameters);
    const auto outer = [&](int run) { return run > 0 && run < 0.3 * n; };
    return {outer(leading) ? leading : -1, outer(trailing) ? n - trailing : -1};
}

}  // namespace

std::optional<RasterSides> find_border_sides(const unsigned char* pixels, int width, int height, int channels,
                                             const BorderParameters& parameters) {
    if (width <= 0 || height <= 0) return std::nullopt;
    // One pass: the black pixels of every row and every column.
    std::vector<int> per_row(height, 0), per_column(width, 0);
    const double threshold = parameters.black_threshold;
    for (int y = 0; y < height; ++y) {
        const unsigned char* p = pixels + static_cast<std::size_t>(y) * width * channels;
        for (int x = 0; x < width; ++x, p += channels) {
            const double grey = channels >= 3 ? (p[0] + p[1] + p[2]) / 3.0 : p[0];
            if (grey < threshold) ++per_row[y], ++per_column[x];
        }
    }
    RasterSides sides;
    std::tie(sides.top, sides.bottom) = border_edges(per_row, width, parameters);
    std::tie(sides.left, sides.right) = border_edges(per_column, height, parameters);
    if (sides.top < 0 && sides.bottom < 0 && sides.left < 0 && sides.right < 0) return std::nullopt;
    return sides;
}

std::string border_pages_text(const std::map<int, PageRect>& found) {
    std::string pages;
    for (const auto& [page, area] : found) pages += (pages.empty() ? "" : ", ") + std::to_string(page);
    return pages;
}

std::string borders_found_status(const std::map<int, PageRect>& found) {
    if (found.empty()) return "Prüfung abgeschlossen: kein schwarzer Rahmen gefunden.";
    return "Prüfung abgeschlossen: schwarze Rahmen auf Seite(n) " + border_pages_text(found) + " gefunden.";
}

std::string borders_removed_status(int total, int treated, const std::string& output_path) {
    if (treated == 0) return "Abgeschlossen: kein schwarzer Rahmen gefunden, Datei wurde unverändert gespeichert.";
    return "Erfolg: Rahmen auf " + std::to_string(treated) + " von " + std::to_string(total) +
           " Seite(n) entfernt, gespeichert unter " + output_path;
}

void keep_text_inside(PageRect& inner, const PageRect& visible, const std::vector<PageRect>& text_lines) {
    // A line reaching more than this into a strip would be cut.
    constexpr double REACH = 1;
    for (const PageRect& line : text_lines) {
        if (line.x1 <= line.x0 || line.y1 <= line.y0) continue;
        if (line.x0 < inner.x0 - REACH) inner.x0 = visible.x0;
        if (line.x1 > inner.x1 + REACH) inner.x1 = visible.x1;
        if (line.y0 < inner.y0 - REACH) inner.y0 = visible.y0;
        if (line.y1 > inner.y1 + REACH) inner.y1 = visible.y1;
    }
}

#ifdef FEROLIN_WITH_MUPDF

std::optional<PageRect> _detect_black_border_cropbox(MuPage& page, const BorderParameters& parameters) {
    if (!capabilities().mupdf || !capabilities().numeric) return std::nullopt;
    // A page far larger than paper is looked at with fewer pixels per point, never more than
    // an ordinary scan holds.
    constexpr double MOST_PIXELS = 25e6;
    const PageRect bounds = page.visible_rect();
    const double area = bounds.width() * bounds.height();
    if (!std::isfinite(area) || area <= 0) return std::nullopt;
    const double scale = std::min(parameters.dpi / 72.0, std::sqrt(MOST_PIXELS / area));
    const auto raster = page.render(scale);
    fz_context* ctx = page.context();
    const int width = fz_pixmap_width(ctx, raster.get()), height = fz_pixmap_height(ctx, raster.get());
    const auto sides = find_border_sides(fz_pixmap_samples(ctx, raster.get()), width, height, 3, parameters);
    if (!sides) return std::nullopt;
    const PageRect visible = page.visible_rect();
    const double sx = visible.width() / width, sy = visible.height() / height;
    PageRect inner{sides->left >= 0 ? sides->left * sx : visible.x0, sides->top >= 0 ? sides->top * sy : visible.y0,
                   sides->right >= 0 ? sides->right * sx : visible.x1,
                   sides->bottom >= 0 ? sides->bottom * sy : visible.y1};
    keep_text_inside(inner, visible, page.text_lines());
    if (inner.x0 == visible.x0 && inner.y0 == visible.y0 && inner.x1 == visible.x1 && inner.y1 == visible.y1)
        return std::nullopt;
    return inner;
}

// The crop for a detected inner area: each found side moved one raster line further in. The
// line after a border is usually part-covered by it, too light to count as black, yet shown
// as a dark line by viewers that round the crop box to whole pixels.
PageRect crop_area(const PageRect& inner, const PageRect& visible, const BorderParameters& parameters) {
    const double line = 72.0 / parameters.dpi;
    return {inner.x0 != visible.x0 ? inner.x0 + line : inner.x0, inner.y0 != visible.y0 ? inner.y0 + line : inner.y0,
            inner.x1 != visible.x1 ? inner.x1 - line : inner.x1, inner.y1 != visible.y1 ? inner.y1 - line : inner.y1};
}

std::map<int, PageRect> check_black_borders(const std::string& input_path, Job* job) {
    require_components();
    MuContext context;
    MuDocument document(context, input_path);
    // Pages it cannot read would be reported as pages without a border.
    document.require_unprotected();
    return reading(input_path, [&] {
        std::map<int, PageRect> found;
        walk_pages(document, job, "Prüfe", [&](MuPage& page, int index) {
            if (const auto area = _detect_black_border_cropbox(page)) found.emplace(index + 1, *area);
        });
        return found;
    });
}

std::pair<int, int> remove_black_borders(const std::string& input_path, const std::string& output_path, Job* job) {
    require_components();
    MuContext context;
    MuDocument document(context, input_path);
    document.require_unprotected();
    return reading(input_path, [&] {
        int treated = 0;
        walk_pages(document, job, "Bereinige", [&](MuPage& page, int) {
            if (const auto area = _detect_black_border_cropbox(page)) {
                page.show_only(crop_area(*area, page.visible_rect(), {}));
                ++treated;
            }
        });
        document.save(output_path, false, nullptr, job);
        return std::pair(document.page_count(), treated);
    });
}

#else

std::map<int, PageRect> check_black_borders(const std::string&, Job*) {
    require_components();
    return {};
}

std::pair<int, int> remove_black_borders(const std::string&, const std::string&, Job*) {
    require_components();
    return {0, 0};
}

#endif

}  // namespace ferolin
