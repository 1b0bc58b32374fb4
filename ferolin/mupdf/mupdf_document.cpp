#include "ferolin/mupdf/mupdf_document.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include <qpdf/Buffer.hh>

#include "ferolin/base/failures.h"
#include "ferolin/base/job.h"
#include "ferolin/base/letters.h"
#include "ferolin/base/capabilities.h"
#include "ferolin/base/numbers.h"
#include "ferolin/platform/files.h"
#include "ferolin/mupdf/duplicate_objects.h"
#include "ferolin/mupdf/mupdf_files.h"
#include "ferolin/mupdf/mupdf_page_tree.h"
#include "ferolin/platform/output_file.h"
#include "ferolin/qpdf/qpdf_input.h"

namespace ferolin {
namespace {

fz_matrix user_to_page(fz_context* context, pdf_page* page) {
    fz_rect mediabox;
    fz_matrix ctm;
    mu_call(context, [&] { pdf_page_transform(context, page, &mediabox, &ctm); });
    return ctm;
}

PageRect to_page_rect(fz_rect rect) {
    return {rect.x0, rect.y0, rect.x1, rect.y1};
}

}  // namespace

MuDocument::MuDocument(MuContext& context, const std::string& path) : context_(context.get()), path_(path) {
    require_regular_input(path);
    try {
        context.clear_warnings();
        const int counted = open_file_and_count();
        // A file that MuPDF reads without a complaint or a repair is taken as MuPDF reads it.
        if (counted > 0 && !was_repaired() && context.warnings().empty()) return;
        // Else the pages that qpdf finds decide, as the information tab counts them. A whole file
        // that qpdf cannot read at all (a page tree in a loop, a trailer it cannot find) is taken
        // as MuPDF repaired it, as poppler reads it too; a file cut short is not.
        std::unique_ptr<QPDF> reference;
        try {
            reference = open_unprotected_pdf(path);
            pages_of(*reference, path);
        } catch (const FileReadError&) {
            if (counted > 0 && evident_damage(path).empty()) return;
            throw;
        }
        const int expected = static_cast<int>(pages_of(*reference, path).size());
        if (counted == expected) return;
        reading(path, [&] { open_memory(pdf_in_memory(*reference)); });
        if (recount_pages() != expected) throw unclear_pages(path);
    } catch (...) {
        drop_page_map();
        pdf_drop_document(context_, document_);
        throw;
    }
}

void MuDocument::open_file() {
    fz_stream* file = open_buffered_file(context_, path_);
    if (!file) {
        mu_call(context_, [&] { document_ = pdf_open_document(context_, path_.c_str()); });
        return;
    }
    const MuOwned<fz_stream, fz_drop_stream> owned(file, {context_});
    mu_call(context_, [&] { document_ = pdf_open_document_with_stream(context_, file); });
}

void MuDocument::open_memory(std::shared_ptr<Buffer> data) {
    drop_page_map();
    pdf_drop_document(context_, std::exchange(document_, nullptr));
    pages_loaded_ = 0;
    memory_ = std::move(data);
    fz_stream* stream = nullptr;
    mu_call(context_, [&] { stream = fz_open_memory(context_, memory_->getBuffer(), memory_->getSize()); });
    const MuOwned<fz_stream, fz_drop_stream> owned(stream, {context_});
    mu_call(context_, [&] { document_ = pdf_open_document_with_stream(context_, stream); });
}

int MuDocument::open_file_and_count() {
    try {
        open_file();
    } catch (const MuPdfError&) {
        return -1;  // qpdf's reading decides, and says what is wrong
    }
    return recount_pages();
}

bool MuDocument::was_repaired() const {
    int repaired = 0;
    mu_call(context_, [&] { repaired = pdf_was_repaired(context_, document_); });
    return repaired != 0;
}

int MuDocument::recount_pages() {
    page_count_ = -1;
    try {
        return page_count();
    } catch (const MuPdfError&) {
        return -1;
    }
}

MuDocument::~MuDocument() {
    drop_page_map();
    pdf_drop_document(context_, document_);
}

bool MuDocument::is_encrypted() const {
    // "None" for a file without encryption, else the method ("Standard V5 R6 256-bit AES").
    char method[64] = {};
    mu_call(context_, [&] { fz_lookup_metadata(context_, &document_->super, FZ_META_ENCRYPTION, method, sizeof method); });
    return std::string(method) != "None";
}

void MuDocument::require_unprotected() const {
    // A file that opens without a password is worked on; saved, it keeps its protection.
    int needs_password = 0;
    mu_call(context_, [&] { needs_password = pdf_needs_password(context_, document_); });
    if (needs_password) throw ProtectedFileError(PROTECTED_MESSAGE);
}

int MuDocument::page_count() {
    if (page_count_ < 0) page_count_ = count_and_repair_page_tree(context_, document_);
    return page_count_;
}

MuPage MuDocument::load_page(int index) {
    if (index < 0 || index >= page_count())
        throw MuPdfError("Seite " + std::to_string(index + 1) + " gibt es in dieser Datei nicht.");
    if (++pages_loaded_ == 2) {
        mu_call(context_, [&] { pdf_load_page_tree(context_, document_); });
        page_map_ = true;
    }
    return MuPage(*this, index);
}

void MuDocument::drop_page_map() {
    if (std::exchange(page_map_, false)) pdf_drop_page_tree(context_, document_);
}

namespace {
constexpr int MAX_OBJECTS_TO_MERGE = 10'000;
}  // namespace

void MuDocument::save_stage(const std::string& stage_path, bool compact, const Job* job, bool decrypted) {
    drop_page_map();
    pdf_write_options options = pdf_default_write_options;
    options.do_compress = 1;
    if (decrypted) options.do_encrypt = PDF_ENCRYPT_NONE;
    if (compact) {
        // Merging identical objects compares them pair by pair: it runs only where there are
        // such objects, and for documents with very many objects (a hostile chain of 20,000
        // forms took 20 s) unused objects are dropped and the rest renumbered, without it.
        int objects = 0;
        mu_call(context_, [&] { objects = pdf_xref_len(context_, document_); });
        options.do_garbage = objects <= MAX_OBJECTS_TO_MERGE ? merge_level_needed(context_, document_) : 2;
        options.do_compress_images = 1;
        options.do_compress_fonts = 1;
    }
    try {
        write_document(context_, document_, stage_path, options, job);
    } catch (const MuPdfError& error) {
        throw read_failure(path_, error);
    }
}

void MuDocument::save(const std::string& output_path, bool compact, const OutputCheck& check, const Job* job) {
    const int pages = page_count();
    if (is_encrypted()) {
        // MuPDF keeps a protection only as long as the file's /ID stays as it was; a repaired
        // file may lose it, and its streams would no longer open. The stage is written without
        // protection, and qpdf puts the input's back.
        const ScratchFile stage(output_path);
        save_stage(stage.path(), compact, job, true);
        auto staged = open_unprotected_pdf(stage.path());
        const auto original = open_unprotected_pdf(path_);
        write_pdf(
            *staged, output_path, [&original](QPDFWriter& writer) { writer.copyEncryptionParameters(*original); }, "",
            [job, &check](const std::string& written) {
                if (check) check(written);
                // Cancelled while it was written: the finished file still goes.
                if (job && job->cancelled()) throw CancelledError();
            });
        return;
    }
    write_output_file(
        output_path, [&](const std::string& temporary_path) { save_stage(temporary_path, compact, job); },
        [job, check_written = written_pdf_check(output_path, pages, "", check)](const std::string& temporary_path) {
            check_written(temporary_path);
            // Cancelled while it was read back: the finished file still goes.
            if (job && job->cancelled()) throw CancelledError();
        });
}

namespace {

// MuPDF 1.21, the release that Debian 12 ships, returns a page's object from its page map with
// one reference too many, which keeps the object, and all it points to, alive after the document
// is gone. This is the one place that reads MuPDF's internals for it, the page map and reference
// counts: a page loaded through the map gains the page's own reference and that surplus, which is
// given back. A release without the surplus gains only the page's, and nothing is given back.
pdf_page* load_page_without_surplus_reference(fz_context* context, pdf_document* document, int index) {
    pdf_obj* mapped = nullptr;
    fz_var(mapped);
    if (document->fwd_page_map && index >= 0 && index < document->map_page_count) {
        fz_try(context) {
            mapped = pdf_load_object(context, document, document->fwd_page_map[index]);
        }
        fz_catch(context) {
            mapped = nullptr;  // the page's own loading below reports what is wrong with it
        }
    }
    const int references_before = mapped ? pdf_obj_refs(context, mapped) : 0;
    pdf_page* page = nullptr;
    bool failed = false;
    fz_var(page);
    fz_var(failed);
    fz_try(context) {
        page = pdf_load_page(context, document, index);
    }
    fz_catch(context) {
        failed = true;
    }
    if (mapped) {
        const int held_by_page = page && page->obj == mapped ? 1 : 0;
        if (pdf_obj_refs(context, mapped) - references_before == held_by_page + 1) pdf_drop_obj(context, mapped);
        pdf_drop_obj(context, mapped);
    }
    if (failed) throw MuPdfError(fz_caught_message(context));
    return page;
}

}  // namespace

MuPage::MuPage(MuDocument& document, int index)
    : context_(document.context()),
      document_(document.get()),
      index_(index),
      page_(load_page_without_surplus_reference(context_, document_, index)) {}

MuPage::MuPage(MuPage&& other) noexcept
    : context_(other.context_),
      document_(other.document_),
      index_(other.index_),
      page_(std::exchange(other.page_, nullptr)) {}

MuPage::~MuPage() {
    if (page_) fz_drop_page(context_, &page_->super);
}

PageRect MuPage::visible_rect() const {
    fz_rect bounds;
    mu_call(context_, [&] { bounds = pdf_bound_page(context_, page_); });
    return to_page_rect(bounds);
}

namespace {

// The page's text as MuPDF structures it: blocks of lines of letters, with their boxes.
MuOwned<fz_stext_page, fz_drop_stext_page> structured_text(fz_context* context, pdf_page* page, int flags = 0) {
    fz_stext_page* text = nullptr;
    fz_stext_options options = {};
    options.flags = flags;
    mu_call(context, [&] { text = fz_new_stext_page_from_page(context, &page->super, &options); });
    return MuOwned<fz_stext_page, fz_drop_stext_page>(text, {context});
}

}  // namespace

PageBlocks MuPage::blocks() const {
    const auto text = structured_text(context_, page_, FZ_STEXT_PRESERVE_IMAGES);
    PageBlocks blocks;
    for (fz_stext_block* block = text->first_block; block; block = block->next) {
        if (block->type == FZ_STEXT_BLOCK_TEXT) blocks.text.push_back(to_page_rect(block->bbox));
        if (block->type == FZ_STEXT_BLOCK_IMAGE) blocks.images.push_back(to_page_rect(block->bbox));
    }
    return blocks;
}

std::vector<PageRect> MuPage::text_and_image_blocks() const {
    PageBlocks found = blocks();
    found.text.insert(found.text.end(), found.images.begin(), found.images.end());
    return found.text;
}

std::vector<Covering> MuPage::coverings() const {
    std::vector<Covering> found;
    // One call each, so that nothing is allocated inside MuPDF's error handling.
    const auto note = [&](pdf_annot* annot, bool form_field) {
        fz_rect area = fz_empty_rect;
        mu_call(context_, [&] {
            const bool shown = !(pdf_annot_flags(context_, annot) & (PDF_ANNOT_IS_HIDDEN | PDF_ANNOT_IS_NO_VIEW));
            const enum pdf_annot_type type = pdf_annot_type(context_, annot);
            if (shown && type != PDF_ANNOT_LINK && type != PDF_ANNOT_POPUP) area = pdf_bound_annot(context_, annot);
        });
        if (!fz_is_empty_rect(area)) found.push_back({to_page_rect(area), form_field});
    };
    for (pdf_annot* annot = pdf_first_annot(context_, page_); annot; annot = pdf_next_annot(context_, annot))
        note(annot, false);
    for (pdf_annot* widget = pdf_first_widget(context_, page_); widget; widget = pdf_next_widget(context_, widget))
        note(widget, true);
    return found;
}

std::vector<PageRect> MuPage::text_lines() const {
    const auto text = structured_text(context_, page_);
    std::vector<PageRect> lines;
    for (fz_stext_block* block = text->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
        for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) lines.push_back(to_page_rect(line->bbox));
    }
    return lines;
}

std::vector<PrintedWord> MuPage::words() const {
    const auto text = structured_text(context_, page_);
    std::vector<PrintedWord> words;
    for (fz_stext_block* block = text->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
        for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
            PrintedWord word;
            fz_rect box = fz_empty_rect;
            const auto finish_word = [&] {
                if (!word.text.empty()) words.push_back({std::move(word.text), to_page_rect(box)});
                word.text.clear();
                box = fz_empty_rect;
            };
            for (fz_stext_char* letter = line->first_char; letter; letter = letter->next) {
                if (letter->c == ' ' || letter->c == '\t') {
                    finish_word();
                    continue;
                }
                word.text += utf8_of(static_cast<char32_t>(letter->c));
                box = fz_union_rect(box, fz_rect_from_quad(letter->quad));
            }
            finish_word();
        }
    }
    return words;
}

fz_matrix MuPage::page_to_user() const {
    return fz_invert_matrix(user_to_page(context_, page_));
}

PageRect MuPage::extend_bottom(double height) {
    const PageRect visible = visible_rect();
    const fz_matrix to_user = page_to_user();
    const fz_rect former = fz_transform_rect(fz_make_rect(visible.x0, visible.y0, visible.x1, visible.y1), to_user);
    const fz_rect extended =
        fz_transform_rect(fz_make_rect(visible.x0, visible.y0, visible.x1, visible.y1 + height), to_user);
    mu_call(context_, [&] {
        pdf_obj* page = page_->obj;
        fz_rect media = pdf_to_rect(context_, pdf_dict_get_inheritable(context_, page, PDF_NAME(MediaBox)));
        pdf_dict_put_rect(context_, page, PDF_NAME(MediaBox), fz_union_rect(media, extended));
        pdf_obj* crop_box = pdf_dict_get_inheritable(context_, page, PDF_NAME(CropBox));
        if (pdf_is_array(context_, crop_box)) {
            fz_rect crop = pdf_to_rect(context_, crop_box);
            pdf_dict_put_rect(context_, page, PDF_NAME(CropBox), fz_union_rect(crop, extended));
        }
    });
    return to_page_rect(former);
}

void MuPage::turn_clockwise(int quarters) {
    mu_call(context_, [&] {
        pdf_obj* rotate = pdf_dict_get_inheritable(context_, page_->obj, PDF_NAME(Rotate));
        const int turned = ((pdf_to_int(context_, rotate) + 90 * quarters) % 360 + 360) % 360;
        pdf_dict_put_int(context_, page_->obj, PDF_NAME(Rotate), turned);
    });
}

void MuPage::show_only(const PageRect& area) {
    const fz_rect user = fz_transform_rect(fz_make_rect(area.x0, area.y0, area.x1, area.y1), page_to_user());
    mu_call(context_, [&] { pdf_dict_put_rect(context_, page_->obj, PDF_NAME(CropBox), user); });
}

void MuPage::require_renderable(const PageRect& area, double scale) const {
    const double pixels = area.width() * scale * area.height() * scale;
    if (std::isfinite(pixels) && pixels <= static_cast<double>(MAX_IMAGE_PIXELS)) return;
    throw InvalidInputError("Seite " + std::to_string(index_ + 1) +
                            " ist zu groß, um sie als Bild zu berechnen (höchstens " +
                            std::to_string(MAX_IMAGE_PIXELS / 1'000'000) + " Megapixel).");
}

MuOwned<fz_pixmap, fz_drop_pixmap> MuPage::render(double scale, bool grey) const {
    require_renderable(visible_rect(), scale);
    fz_pixmap* pixmap = nullptr;
    mu_call(context_, [&] {
        fz_colorspace* space = grey ? fz_device_gray(context_) : fz_device_rgb(context_);
        pixmap = fz_new_pixmap_from_page(context_, &page_->super, fz_scale(scale, scale), space, 0);
    });
    return MuOwned<fz_pixmap, fz_drop_pixmap>(pixmap, {context_});
}


std::vector<unsigned char> MuPage::render_area(const PageRect& area, double scale, bool contents_only) const {
    require_renderable(area, scale);
    const fz_matrix zoom = fz_scale(scale, scale);
    const fz_irect box = fz_round_rect(fz_transform_rect(fz_make_rect(area.x0, area.y0, area.x1, area.y1), zoom));
    const int width = std::max(0, box.x1 - box.x0), height = std::max(0, box.y1 - box.y0);
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    if (rgb.empty()) return rgb;
    mu_call(context_, [&] {
        fz_pixmap* pixmap = fz_new_pixmap_with_bbox(context_, fz_device_rgb(context_), box, nullptr, 0);
        fz_device* device = nullptr;
        fz_var(device);
        fz_try(context_) {
            fz_clear_pixmap_with_value(context_, pixmap, 255);
            device = fz_new_draw_device(context_, fz_identity, pixmap);
            if (contents_only)
                fz_run_page_contents(context_, &page_->super, device, zoom, nullptr);
            else
                fz_run_page(context_, &page_->super, device, zoom, nullptr);
            fz_close_device(context_, device);
            const unsigned char* samples = fz_pixmap_samples(context_, pixmap);
            const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(width) * 3;
            for (int y = 0; y < height; ++y)
                std::copy_n(samples + static_cast<std::ptrdiff_t>(y) * fz_pixmap_stride(context_, pixmap), row,
                            rgb.data() + y * row);
        }
        fz_always(context_) {
            fz_drop_device(context_, device);
            fz_drop_pixmap(context_, pixmap);
        }
        fz_catch(context_) {
            fz_rethrow(context_);
        }
    });
    return rgb;
}

PageRect MuPage::content_bounds() const {
    fz_rect bounds = fz_empty_rect;
    mu_call(context_, [&] {
        fz_device* device = fz_new_bbox_device(context_, &bounds);
        fz_try(context_) {
            fz_run_page_contents(context_, &page_->super, device, fz_identity, nullptr);
            fz_close_device(context_, device);
        }
        fz_always(context_) {
            fz_drop_device(context_, device);
        }
        fz_catch(context_) {
            fz_rethrow(context_);
        }
    });
    return to_page_rect(bounds);
}

}  // namespace ferolin
