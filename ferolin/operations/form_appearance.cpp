#include "ferolin/operations/form_appearance.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "ferolin/base/letters.h"
#include "ferolin/base/numbers.h"

namespace ferolin {
namespace {

constexpr double PADDING = 2;
constexpr double SMALLEST_SIZE = 4;
constexpr double LARGEST_FITTED_SIZE = 12;
constexpr double LINE_SPACING = 1.15;
constexpr double DESCENT = 0.21;  // of the font size, below the baseline

bool is_operand(const std::string& token) {
    return !token.empty() && (std::isdigit(static_cast<unsigned char>(token[0])) || token[0] == '.' ||
                              token[0] == '-' || token[0] == '+');
}

double text_width(const std::string& win_ansi, double size) {
    double units = 0;
    for (char letter : win_ansi) units += helvetica_width(static_cast<unsigned char>(letter));
    return units * size / 1000;
}

// The string operand of a show-text operator.
std::string pdf_string(const std::string& win_ansi) {
    std::string quoted = "(";
    for (char letter : win_ansi) {
        if (letter == '(' || letter == ')' || letter == '\\') quoted += '\\';
        quoted += letter;
    }
    return quoted + ")";
}

// The text in lines no wider than `width`: broken at spaces where it can, inside a word where a
// word alone is wider, and at every line break of its own.
std::vector<std::string> wrapped_lines(const std::string& win_ansi, double size, double width) {
    std::vector<std::string> lines;
    std::istringstream paragraphs(win_ansi);
    std::string paragraph;
    while (std::getline(paragraphs, paragraph)) {
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
        std::string line;
        std::size_t start = 0;
        while (start <= paragraph.size()) {
            const std::size_t space = paragraph.find(' ', start);
            const std::string word = paragraph.substr(start, space == std::string::npos ? std::string::npos : space - start);
            const std::string joined = line.empty() ? word : line + " " + word;
            if (text_width(joined, size) <= width || line.empty()) {
                line = joined;
            } else {
                lines.push_back(line);
                line = word;
            }
            // A word wider than the line is cut where it has to be.
            while (text_width(line, size) > width && line.size() > 1) {
                std::size_t fits = 1;
                while (fits < line.size() && text_width(line.substr(0, fits + 1), size) <= width) ++fits;
                lines.push_back(line.substr(0, fits));
                line.erase(0, fits);
            }
            if (space == std::string::npos) break;
            start = space + 1;
        }
        lines.push_back(line);
    }
    if (lines.empty()) lines.emplace_back();
    return lines;
}

double fitted_single_line_size(double requested, const std::string& win_ansi, double width, double height) {
    double size = requested > 0 ? requested : std::min(LARGEST_FITTED_SIZE, (height - 2 * PADDING) / LINE_SPACING);
    const double wide = text_width(win_ansi, size);
    if (wide > width && wide > 0) size = size * width / wide;
    return std::max(size, SMALLEST_SIZE);
}

double fitted_multiline_size(double requested, const std::string& win_ansi, double width, double height) {
    double size = requested > 0 ? requested : LARGEST_FITTED_SIZE;
    while (size > SMALLEST_SIZE &&
           static_cast<double>(wrapped_lines(win_ansi, size, width).size()) * size * LINE_SPACING > height)
        size -= 0.5;
    return std::max(size, SMALLEST_SIZE);
}

void show_at(std::ostringstream& content, double x, double y, const std::string& win_ansi) {
    content << "1 0 0 1 " << pdf_number(x) << ' ' << pdf_number(y) << " Tm " << pdf_string(win_ansi) << " Tj\n";
}

double aligned_x(int quadding, double left, double width, double line_width) {
    if (quadding == 1) return left + (width - line_width) / 2;
    if (quadding == 2) return left + width - line_width;
    return left;
}

}  // namespace

TextStyle parse_default_appearance(const std::string& default_appearance) {
    std::istringstream tokens(default_appearance);
    std::vector<std::string> seen;
    TextStyle style;
    for (std::string token; tokens >> token;) {
        if (token == "Tf" && seen.size() >= 1) {
            try {
                style.size = std::max(0.0, std::stod(seen.back()));
            } catch (const std::exception&) {
                style.size = 0;
            }
        } else if (token == "g" || token == "rg" || token == "k") {
            const std::size_t operands = token == "g" ? 1 : token == "rg" ? 3 : 4;
            if (seen.size() >= operands &&
                std::all_of(seen.end() - static_cast<long>(operands), seen.end(), is_operand)) {
                style.colour.clear();
                for (auto operand = seen.end() - static_cast<long>(operands); operand != seen.end(); ++operand)
                    style.colour += *operand + " ";
                style.colour += token;
            }
        }
        seen.push_back(token);
    }
    return style;
}

std::string text_appearance(const FieldBox& box, const std::string& win_ansi) {
    const TextStyle style = parse_default_appearance(box.default_appearance);
    const double inset = box.border.empty() ? 0 : box.border_width;
    const double left = inset + PADDING;
    const double width = std::max(1.0, box.width - 2 * left);
    const double height = std::max(1.0, box.height - 2 * inset);
    std::ostringstream content;
    content << "/Tx BMC\nq\n";
    if (!box.background.empty())
        content << box.background << " 0 0 " << pdf_number(box.width) << ' ' << pdf_number(box.height) << " re f\n";
    if (!box.border.empty()) {
        const double half = box.border_width / 2;
        content << box.border << ' ' << pdf_number(box.border_width) << " w " << pdf_number(half) << ' '
                << pdf_number(half) << ' ' << pdf_number(box.width - box.border_width) << ' '
                << pdf_number(box.height - box.border_width) << " re S\n";
    }
    content << pdf_number(inset) << ' ' << pdf_number(inset) << ' ' << pdf_number(box.width - 2 * inset) << ' '
            << pdf_number(height) << " re W n\nBT\n";
    if (box.comb && box.max_length > 0) {
        const double cell = (box.width - 2 * inset) / box.max_length;
        const double size = style.size > 0 ? std::min(style.size, height * 0.8) : std::min(LARGEST_FITTED_SIZE, height * 0.7);
        content << '/' << APPEARANCE_FONT << ' ' << pdf_number(size) << " Tf " << style.colour << '\n';
        const double baseline = inset + (height - size) / 2 + DESCENT * size;
        for (std::size_t i = 0; i < win_ansi.size(); ++i) {
            const std::string letter = win_ansi.substr(i, 1);
            show_at(content, inset + cell * static_cast<double>(i) + (cell - text_width(letter, size)) / 2, baseline,
                    letter);
        }
    } else if (box.multiline) {
        const double size = fitted_multiline_size(style.size, win_ansi, width, height - 2 * PADDING);
        content << '/' << APPEARANCE_FONT << ' ' << pdf_number(size) << " Tf " << style.colour << '\n';
        double baseline = inset + height - PADDING - size * (1 - DESCENT);
        for (const std::string& line : wrapped_lines(win_ansi, size, width)) {
            show_at(content, aligned_x(box.quadding, left, width, text_width(line, size)), baseline, line);
            baseline -= size * LINE_SPACING;
        }
    } else {
        const double size = fitted_single_line_size(style.size, win_ansi, width, height);
        content << '/' << APPEARANCE_FONT << ' ' << pdf_number(size) << " Tf " << style.colour << '\n';
        show_at(content, aligned_x(box.quadding, left, width, text_width(win_ansi, size)),
                inset + (height - size) / 2 + DESCENT * size, win_ansi);
    }
    content << "ET\nQ\nEMC\n";
    return content.str();
}

}  // namespace ferolin
