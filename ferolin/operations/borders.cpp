#include "ferolin/operations/borders.h"

#include <algorithm>
#include <cmath>

#include <vector>

#include "ferolin/operations/conventions.h"

#ifdef FEROLIN_WITH_MUPDF
#include "ferolin/operations/mupdf_document.h"
#endif

namespace ferolin {
namespace {

void require_components() {
    require_mupdf();
    if (!HAVE_NUMERIC) throw MissingComponentError(missing_component_message("Numerik"));
}

// The indexes of the heavy lines in the leading region (index < 0.3 n) and the trailing one
// (index > 0.7 n) of `counts`, each line holding `counts[i]` black pixels of `length`.
struct HeavyLines {
    int total = 0;
    std::vector<int> leading, trailing;
};

HeavyLines heavy_lines(const std::vector<int>& counts, int length, const BorderParameters& parameters) {
    HeavyLines lines;
    const double n = static_cast<double>(counts.size());
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (static_cast<double>(counts[i]) / length < parameters.border_ratio) continue;
        ++lines.total;
        if (i < 0.3 * n) lines.leading.push_back(static_cast<int>(i));
        if (i > 0.7 * n) lines.trailing.push_back(static_cast<int>(i));
    }
    return lines;
}

// The first line after a leading border and the first line of a trailing one, or -1.
std::pair<int, int> border_edges(const HeavyLines& lines, const BorderParameters& parameters) {
    const auto enough = [&](const std::vector<int>& found) {
        return static_cast<int>(found.size()) >= parameters.min_border_px;
    };
    if (lines.total < parameters.min_border_px) return {-1, -1};
    return {enough(lines.leading) ? lines.leading.back() + 1 : -1, enough(lines.trailing) ? lines.trailing.front() : -1};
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
    const HeavyLines rows = heavy_lines(per_row, width, parameters);
    const HeavyLines columns = heavy_lines(per_column, height, parameters);
    if (rows.total < parameters.min_border_px && columns.total < parameters.min_border_px) return std::nullopt;
    RasterSides sides;
    std::tie(sides.top, sides.bottom) = border_edges(rows, parameters);
    std::tie(sides.left, sides.right) = border_edges(columns, parameters);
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

#ifdef FEROLIN_WITH_MUPDF

std::optional<PageRect> _detect_black_border_cropbox(MuPage& page, const BorderParameters& parameters) {
    if (!HAVE_MUPDF || !HAVE_NUMERIC) return std::nullopt;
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
    return PageRect{sides->left >= 0 ? sides->left * sx : visible.x0, sides->top >= 0 ? sides->top * sy : visible.y0,
                    sides->right >= 0 ? sides->right * sx : visible.x1,
                    sides->bottom >= 0 ? sides->bottom * sy : visible.y1};
}

// The crop for a detected inner area: each found side moved one raster line further in. The
// line after a border is usually part-covered by it, too light to count as black, yet shown
// as a dark line by viewers that round the crop box to whole pixels.
PageRect crop_area(const PageRect& inner, const PageRect& visible, const BorderParameters& parameters) {
    const double line = 72.0 / parameters.dpi;
    return {inner.x0 != visible.x0 ? inner.x0 + line : inner.x0, inner.y0 != visible.y0 ? inner.y0 + line : inner.y0,
            inner.x1 != visible.x1 ? inner.x1 - line : inner.x1, inner.y1 != visible.y1 ? inner.y1 - line : inner.y1};
}

std::map<int, PageRect> check_black_borders(const std::string& input_path) {
    require_components();
    MuContext context;
    MuDocument document(context, input_path);
    // Pages it cannot read would be reported as pages without a border.
    document.require_unprotected();
    return reading(input_path, [&] {
        std::map<int, PageRect> found;
        const int count = document.page_count();
        for (int index = 0; index < count; ++index) {
            MuPage page = document.load_page(index);
            if (const auto area = _detect_black_border_cropbox(page)) found.emplace(index + 1, *area);
        }
        return found;
    });
}

std::pair<int, int> remove_black_borders(const std::string& input_path, const std::string& output_path) {
    require_components();
    MuContext context;
    MuDocument document(context, input_path);
    document.require_unprotected();
    return reading(input_path, [&] {
        const int total = document.page_count();
        int treated = 0;
        for (int index = 0; index < total; ++index) {
            MuPage page = document.load_page(index);
            if (const auto area = _detect_black_border_cropbox(page)) {
                page.show_only(crop_area(*area, page.visible_rect(), {}));
                ++treated;
            }
        }
        document.save(output_path);
        return std::pair(total, treated);
    });
}

#else

std::map<int, PageRect> check_black_borders(const std::string&) {
    require_components();
    return {};
}

std::pair<int, int> remove_black_borders(const std::string&, const std::string&) {
    require_components();
    return {0, 0};
}

#endif

}  // namespace ferolin
