#include "ferolin/operations/conversions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <filesystem>
#include <memory>
#include <string_view>

#ifdef FEROLIN_WITH_POPPLER
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>
#endif

#include "ferolin/operations/conventions.h"
#include "ferolin/operations/page_files.h"
#include "ferolin/platform/output_file.h"
#include "ferolin/platform/system.h"
#include "ferolin/qpdf/qpdf_input.h"

#ifdef FEROLIN_WITH_MUPDF
#include "ferolin/mupdf/jpeg_warnings.h"
#include "ferolin/mupdf/mupdf_document.h"
#include "ferolin/mupdf/mupdf_image.h"
#endif
#ifdef FEROLIN_WITH_TESSERACT
#include "ferolin/operations/page_reading.h"
#include "ferolin/operations/recognition.h"
#endif

namespace ferolin {
namespace {

std::string lower_case(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The text file and page images are written only where MuPDF or poppler reads the pages.
#if defined(FEROLIN_WITH_MUPDF) || defined(FEROLIN_WITH_POPPLER)
void write_all(std::FILE* file, const char* data, std::size_t size) {
    if (size && std::fwrite(data, 1, size, file) != size) throw std::system_error(errno, std::generic_category());
}

// Writes `text` with the system's line ending at each of its line breaks.
void write_lines(std::FILE* file, std::string_view text) {
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
        const std::size_t line_length = end - start - (end > start && text[end - 1] == '\r');
        write_all(file, text.data() + start, line_length);
        write_all(file, LINE_END.data(), LINE_END.size());
    }
    write_all(file, text.data() + start, text.size() - start);
}

// What a page without text says in the text file: where nothing was read, and where recognition
// found nothing either.
constexpr const char* SCANNED_NOTE = "kein Text – vermutlich eine gescannte Seite";
constexpr const char* NOTHING_RECOGNIZED_NOTE = "kein Text erkannt";

bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// Writes one page's part of the text file; returns whether the page had any text.
bool write_page_text(std::FILE* file, int page_number, const char* text, std::size_t size,
                     const char* empty_note = SCANNED_NOTE) {
    const std::string number = std::to_string(page_number);
    write_lines(file, "--- Seite " + number + " ---\n");
    const bool has_text = !blank({text, size});
    if (has_text)
        write_lines(file, {text, size});
    else
        write_lines(file, "[Seite " + number + ": " + empty_note + "]");
    write_lines(file, "\n\n");
    return has_text;
}
#endif

#ifdef FEROLIN_WITH_MUPDF

using OwnedPixmap = MuOwned<fz_pixmap, fz_drop_pixmap>;

OwnedPixmap render_page(MuPage& page, double zoom, int page_number) {
    const PageRect visible = page.visible_rect();
    if (visible.width() * zoom * visible.height() * zoom > MAX_IMAGE_PIXELS)
        throw InvalidInputError("Seite " + std::to_string(page_number) +
                                " ergäbe bei dieser Auflösung mehr als 100 Millionen Bildpunkte; bitte eine kleinere "
                                "Auflösung wählen.");
    return page.render(zoom);
}

void save_png(fz_context* ctx, fz_pixmap* pixmap, const std::string& path, NewFileSync sync) {
    fz_buffer* encoded = nullptr;
    mu_call(ctx, [&] { encoded = fz_new_buffer_from_pixmap_as_png(ctx, pixmap, fz_default_color_params); });
    const MuOwned<fz_buffer, fz_drop_buffer> png(encoded, {ctx});
    unsigned char* data = nullptr;
    const std::size_t size = fz_buffer_storage(ctx, png.get(), &data);
    write_output_stream(
        path, [&](std::FILE* file) { write_all(file, reinterpret_cast<const char*>(data), size); }, nullptr, sync);
}

void save_jpeg(fz_context* ctx, fz_pixmap* pixmap, const std::string& path, NewFileSync sync) {
    const std::vector<unsigned char> jpeg = jpeg_of(ctx, pixmap, 95, true);
    if (jpeg.empty()) throw std::runtime_error("Die Seite konnte nicht als JPEG gespeichert werden.");
    write_output_stream(
        path, [&](std::FILE* file) { write_all(file, reinterpret_cast<const char*>(jpeg.data()), jpeg.size()); },
        nullptr, sync);
}

#endif

}  // namespace

ExportedImages pdf_to_images(const std::string& input_path, const std::string& output_dir,
                             const std::string& image_format, int dpi, Job* job) {
    require_mupdf();
    const std::string key = lower_case(image_format);
    if (key != "png" && key != "jpg" && key != "jpeg") throw InvalidInputError("Ungültiges Bildformat: " + key);
    if (dpi < 1 || dpi > 2400) throw InvalidInputError("Die Auflösung muss zwischen 1 und 2400 dpi liegen.");
    require_output_folder(output_dir);
#ifndef FEROLIN_WITH_MUPDF
    (void)input_path, (void)output_dir, (void)job;
    return {};
#else
    const bool jpeg = key != "png";
    MuContext context;
    MuDocument document(context, input_path);
    document.require_unprotected();
    const int count = reading(input_path, [&] { return document.page_count(); });
    const double zoom = dpi / 72.0;
    PageFileSet files(output_dir);
    ExportedImages exported{count, {}};
    try {
        for (int index = 0; index < count; ++index) {
            job_step(job, "Exportiere", index, count);
            const JpegWarningWatch damage;
            const OwnedPixmap pixmap = reading(input_path, [&] {
                MuPage page = document.load_page(index);
                return render_page(page, zoom, index + 1);
            });
            if (damage.seen()) exported.damaged_images.push_back(index + 1);
            const std::string path =
                (std::filesystem::path(output_dir) /
                 numbered_page_file_name(input_path, count, index + 1, jpeg ? ".jpg" : ".png"))
                    .string();
            files.write(path, [&](NewFileSync sync) {
                if (jpeg)
                    save_jpeg(context.get(), pixmap.get(), path, sync);
                else
                    save_png(context.get(), pixmap.get(), path, sync);
            });
        }
        job_step(job, "Exportiere", count, count);
        files.keep();
    } catch (const CancelledError&) {
        throw files.cancelled();
    }
    return exported;
#endif
}

namespace {

#ifdef FEROLIN_WITH_MUPDF
// The text MuPDF finds on `page`.
std::string text_of(fz_context* ctx, MuPage& page) {
    fz_stext_page* raw_text = nullptr;
    mu_call(ctx, [&] { raw_text = fz_new_stext_page_from_page(ctx, &page.get()->super, nullptr); });
    const MuOwned<fz_stext_page, fz_drop_stext_page> structured(raw_text, {ctx});
    fz_buffer* raw_buffer = nullptr;
    mu_call(ctx, [&] { raw_buffer = fz_new_buffer_from_stext_page(ctx, structured.get()); });
    const MuOwned<fz_buffer, fz_drop_buffer> buffer(raw_buffer, {ctx});
    unsigned char* data = nullptr;
    const std::size_t size = fz_buffer_storage(ctx, buffer.get(), &data);
    return std::string(reinterpret_cast<const char*>(data), size);
}

ExtractedText extract_text_with_mupdf(const std::string& input_path, const std::string& output_path, Job* job,
                                      bool read_scans) {
    MuContext context;
    fz_context* ctx = context.get();
    MuDocument document(context, input_path);
    document.require_unprotected();
    ExtractedText extracted{reading(input_path, [&] { return document.page_count(); }), 0, 0, false, {}};
#ifdef FEROLIN_WITH_TESSERACT
    extracted.scans_read = read_scans && capabilities().ocr;
    std::unique_ptr<TextReader> reader;  // started at the first page without text
#else
    (void)read_scans;
#endif
    write_output_stream(output_path, [&](std::FILE* file) {
        for (int index = 0; index < extracted.pages; ++index) {
            job_step(job, "Exportiere", index, extracted.pages);
            const std::string text = reading(input_path, [&] {
                MuPage page = document.load_page(index);
                std::string found = text_of(ctx, page);
#ifdef FEROLIN_WITH_TESSERACT
                if (extracted.scans_read && (blank(found) || needs_recognition(page))) {
                    if (!reader) reader = std::make_unique<TextReader>(DEFAULT_LANGUAGE);
                    // A page number on a scan is read along with the rest.
                    PageReading reading = read_page(*reader, page, job);
                    if (reading.damaged_image) extracted.damaged_images.push_back(index + 1);
                    if (!blank(reading.text)) {
                        found = std::move(reading.text);
                        ++extracted.recognized;
                    }
                }
#endif
                return found;
            });
            extracted.without_text += !write_page_text(file, index + 1, text.data(), text.size(),
                                                       extracted.scans_read ? NOTHING_RECOGNIZED_NOTE : SCANNED_NOTE);
        }
        job_step(job, "Exportiere", extracted.pages, extracted.pages);
    });
    return extracted;
}
#endif

#ifdef FEROLIN_WITH_POPPLER
ExtractedText extract_text_with_poppler(const std::string& input_path, const std::string& output_path, Job* job) {
    // Without MuPDF: refuse a protected file as everywhere, then let poppler read the text of
    // the pages that every other tool counts.
    const auto reference = open_unprotected_pdf(input_path);
    const int expected = static_cast<int>(pages_of(*reference, input_path).size());
    const std::unique_ptr<poppler::document> document(poppler::document::load_from_file(input_path));
    if (!document) throw std::runtime_error("Die Datei " + quoted_name(input_path) + " konnte nicht gelesen werden.");
    if (document->is_locked()) throw ProtectedFileError(PROTECTED_MESSAGE);
    if (document->pages() != expected) throw unclear_pages(input_path);
    ExtractedText extracted{expected, 0, 0, false, {}};
    write_output_stream(output_path, [&](std::FILE* file) {
        for (int index = 0; index < extracted.pages; ++index) {
            job_step(job, "Exportiere", index, extracted.pages);
            const std::unique_ptr<poppler::page> page(document->create_page(index));
            poppler::byte_array text = page ? page->text().to_utf8() : poppler::byte_array();
            // poppler ends a page's text with a form feed; the separator lines mark the pages here.
            if (!text.empty() && text.back() == '\f') text.pop_back();
            extracted.without_text += !write_page_text(file, index + 1, text.data(), text.size());
        }
        job_step(job, "Exportiere", extracted.pages, extracted.pages);
    });
    return extracted;
}

void ignore_poppler_message(const std::string&, void*) {}
#endif

}  // namespace

void quiet_poppler() {
#ifdef FEROLIN_WITH_POPPLER
    poppler::set_debug_error_function(ignore_poppler_message, nullptr);
#endif
}

ExtractedText extract_text_from_pdf(const std::string& input_path, const std::string& output_path, Job* job,
                                    bool read_scans) {
#ifdef FEROLIN_WITH_MUPDF
    if (capabilities().mupdf) return extract_text_with_mupdf(input_path, output_path, job, read_scans);
#endif
    (void)read_scans;
#ifdef FEROLIN_WITH_POPPLER
    return extract_text_with_poppler(input_path, output_path, job);
#else
    (void)input_path, (void)output_path, (void)job;
    require_mupdf();
    return {};
#endif
}

std::string images_status(const ExportedImages& exported, const std::string& image_format,
                          const std::string& output_dir) {
    const char* shown = lower_case(image_format) == "png" ? "PNG" : "JPG";
    return "Erfolg: " + std::to_string(exported.pages) + " Seite(n) als " + shown + "-Bilder in " + output_dir +
           " gespeichert." + damaged_images_note(exported.damaged_images);
}

std::string text_status(const ExtractedText& text, const std::string& output_path) {
    std::string status =
        "Erfolg: Text aus " + std::to_string(text.pages) + " Seite(n) exportiert, gespeichert unter " + output_path;
    if (text.recognized) status += ". " + recognized_pages_sentence(text);
    if (text.without_text) status += (text.recognized ? " " : ". ") + pages_without_text_sentence(text);
    return status + damaged_images_note(text.damaged_images);
}

std::string recognized_pages_sentence(const ExtractedText& text) {
    if (!text.recognized) return "";
    return std::to_string(text.recognized) + " Seite(n) mit Texterkennung gelesen.";
}

std::string pages_without_text_sentence(const ExtractedText& text) {
    if (!text.without_text) return "";
    if (text.scans_read) return "Auf " + std::to_string(text.without_text) + " Seite(n) wurde kein Text erkannt.";
    return std::to_string(text.without_text) + " Seite(n) ohne Text, vermutlich gescannt.";
}

}  // namespace ferolin
