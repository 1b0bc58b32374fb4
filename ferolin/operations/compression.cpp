#include "ferolin/operations/compression.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <zlib.h>

#include "ferolin/operations/conventions.h"
#include "ferolin/platform/output_file.h"
#include "ferolin/qpdf/pread_input.h"
#include "ferolin/qpdf/qpdf_input.h"

#ifdef FEROLIN_WITH_MUPDF
#include "ferolin/mupdf/mupdf_document.h"
#include "ferolin/mupdf/mupdf_image.h"
#include "ferolin/operations/page_walk.h"
#endif

namespace ferolin {
namespace {

std::uintmax_t size_of(const std::string& path) {
    return reading(path, [&] { return std::filesystem::file_size(path); });
}

// Refuses a written file that is not smaller than the input of `before` bytes.
OutputCheck smaller_than(std::uintmax_t before) {
    return [before](const std::string& written) {
        if (size_of(written) < before) return;
        throw NothingGainedError("Die Datei ließ sich nicht weiter verkleinern (" +
                                 whole(static_cast<double>(before) / 1024) + " KB). Es wurde nichts gespeichert.");
    };
}

// qpdf's zlib level is one setting for the whole process. While it lives, what qpdf compresses
// itself (the object streams, uncompressed streams) takes the best level, as `qpdf
// --compression-level=9` does; the default comes back after. Only the one running job writes.
class BestFlateLevel {
public:
    BestFlateLevel() { Pl_Flate::setCompressionLevel(Z_BEST_COMPRESSION); }
    ~BestFlateLevel() { Pl_Flate::setCompressionLevel(Z_DEFAULT_COMPRESSION); }
    BestFlateLevel(const BestFlateLevel&) = delete;
    BestFlateLevel& operator=(const BestFlateLevel&) = delete;
};

// Refuses a written file any of whose streams cannot be decoded as the input's could: the pages
// would show blank or garbled where an encryption or filter went wrong. Images stored as JPEG are
// decoded only as far as their other filters go.
void require_decodable_streams(const std::string& written_path, const std::string& output_path) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processInputSource(std::make_shared<PreadInputSource>(written_path));
    for (auto& object : pdf.getAllObjects()) {
        if (object.isStream() && !stream_decodes(object)) {
            throw FileWriteError("Die neue Datei " + quoted_name(output_path) +
                                 " ließe sich nicht vollständig lesen: Ein Teil ihres Inhalts wäre unlesbar. Es wurde "
                                 "nichts gespeichert.");
        }
    }
}

void compress_with_qpdf(const std::string& input_path, const std::string& output_path, const OutputCheck& check,
                        Job* job) {
    auto source = open_unprotected_pdf(input_path);
    pages_of(*source, input_path);
    const BestFlateLevel best;
    // The document itself is written, with all it holds; the writer compresses every stream that
    // is stored uncompressed, the content streams too.
    write_pdf(
        *source, output_path,
        [](QPDFWriter& writer) {
            writer.setCompressStreams(true);
            writer.setDecodeLevel(qpdf_dl_generalized);
            writer.setObjectStreamMode(qpdf_o_generate);
        },
        "", check, job);
}

#ifdef FEROLIN_WITH_MUPDF

using OwnedPixmap = MuOwned<fz_pixmap, fz_drop_pixmap>;

// The image's colour space for data decoded to `components` colours: its own when that has
// as many, the base of an indexed one, else the device space.
pdf_obj* colour_space_for(fz_context* ctx, pdf_obj* image, int components) {
    pdf_obj* own = pdf_dict_get(ctx, image, PDF_NAME(ColorSpace));
    if (pdf_is_array(ctx, own) && pdf_name_eq(ctx, pdf_array_get(ctx, own, 0), PDF_NAME(Indexed)))
        own = pdf_array_get(ctx, own, 1);
    if (own) {
        fz_colorspace* space = nullptr;
        fz_var(space);
        fz_try(ctx) { space = pdf_load_colorspace(ctx, own); }
        fz_catch(ctx) { space = nullptr; }
        const int n = space ? fz_colorspace_n(ctx, space) : 0;
        fz_drop_colorspace(ctx, space);
        if (n == components) return own;
    }
    return components == 1 ? PDF_NAME(DeviceGray) : components == 3 ? PDF_NAME(DeviceRGB) : PDF_NAME(DeviceCMYK);
}

using KeptObject = MuOwned<pdf_obj, pdf_drop_obj>;

// A reference of our own: MuPDF rebuilds a damaged file's cross-reference table when an object
// fails to load, and drops every object that only the table held.
KeptObject keep_object(fz_context* ctx, pdf_obj* object) {
    return KeptObject(pdf_keep_obj(ctx, object), {ctx});
}

// An image encoded as JPEG, to be put in place of its data.
struct EncodedImage {
    KeptObject image;
    std::vector<unsigned char> jpeg;
    int components;
};

// What the image's dictionary says of it.
struct ImageFacts {
    bool mask;
    int width, height;
    long long stored;  // bytes of its data now
};

ImageFacts facts_of(fz_context* ctx, pdf_obj* image) {
    ImageFacts facts{};
    mu_call(ctx, [&] {
        facts.mask = pdf_dict_get_bool(ctx, image, PDF_NAME(ImageMask));
        facts.width = pdf_dict_get_int(ctx, image, PDF_NAME(Width));
        facts.height = pdf_dict_get_int(ctx, image, PDF_NAME(Height));
        facts.stored = pdf_dict_get_int(ctx, image, PDF_NAME(Length));
    });
    return facts;
}

// A plain JPEG as stored (DCTDecode alone, grey or RGB, no Decode array or colour-key mask),
// which libjpeg-turbo encodes again straight from its bytes, away from MuPDF.
struct StoredJpeg {
    KeptObject image;
    ImageFacts facts;
    int components;
    std::vector<unsigned char> bytes;
};

std::optional<StoredJpeg> stored_jpeg(fz_context* ctx, pdf_obj* image, const ImageFacts& facts) {
    int components = 0;
    bool plain = false;
    mu_call(ctx, [&] {
        pdf_obj* filter = pdf_dict_get(ctx, image, PDF_NAME(Filter));
        if (pdf_is_array(ctx, filter) && pdf_array_len(ctx, filter) == 1) filter = pdf_array_get(ctx, filter, 0);
        pdf_obj* space = pdf_dict_get(ctx, image, PDF_NAME(ColorSpace));
        components = pdf_name_eq(ctx, space, PDF_NAME(DeviceGray)) ? 1 : pdf_name_eq(ctx, space, PDF_NAME(DeviceRGB)) ? 3 : 0;
        plain = pdf_name_eq(ctx, filter, PDF_NAME(DCTDecode)) && components != 0 &&
                !pdf_dict_get(ctx, image, PDF_NAME(Decode)) && !pdf_is_array(ctx, pdf_dict_get(ctx, image, PDF_NAME(Mask))) &&
                !pdf_dict_get(ctx, image, PDF_NAME(DecodeParms)) && pdf_dict_get_int(ctx, image, PDF_NAME(BitsPerComponent)) == 8;
    });
    if (!plain) return std::nullopt;
    fz_buffer* raw = nullptr;
    mu_call(ctx, [&] { raw = pdf_load_raw_stream(ctx, image); });
    const MuOwned<fz_buffer, fz_drop_buffer> stored(raw, {ctx});
    unsigned char* data = nullptr;
    const std::size_t size = fz_buffer_storage(ctx, stored.get(), &data);
    return StoredJpeg{keep_object(ctx, image), facts, components, std::vector<unsigned char>(data, data + size)};
}

// Any other image decoded by MuPDF and encoded as JPEG; none for what JPEG cannot hold (a
// colour space other than grey, RGB and CMYK) and for data that cannot be decoded.
std::optional<EncodedImage> decoded_and_encoded(fz_context* ctx, MuDocument& document, pdf_obj* image, int width,
                                                int height, int quality) {
    fz_pixmap* raw = nullptr;
    fz_image* decoded = nullptr;
    bool readable = true;
    fz_var(raw);
    fz_var(decoded);
    fz_var(readable);
    fz_try(ctx) {
        // The image's header is read first: what would take more memory than an ordinary photo
        // once decoded (many colour components, say) is left as it is.
        decoded = pdf_load_image(ctx, document.get(), image);
        if (decoded->n <= 4 && decoded->w == width && decoded->h == height)
            raw = fz_get_pixmap_from_image(ctx, decoded, nullptr, nullptr, nullptr, nullptr);
    }
    fz_always(ctx) {
        fz_drop_image(ctx, decoded);
    }
    fz_catch(ctx) {
        readable = false;  // an image that cannot be decoded stays as it is
    }
    if (!readable || !raw) return std::nullopt;
    OwnedPixmap pixmap(raw, {ctx});
    fz_colorspace* space = fz_pixmap_colorspace(ctx, raw);
    // Lab, separations and other spaces keep their data: JPEG holds grey, RGB and CMYK.
    const enum fz_colorspace_type type = space ? fz_colorspace_type(ctx, space) : FZ_COLORSPACE_NONE;
    if ((type != FZ_COLORSPACE_GRAY && type != FZ_COLORSPACE_RGB && type != FZ_COLORSPACE_CMYK) ||
        fz_pixmap_width(ctx, raw) != width || fz_pixmap_height(ctx, raw) != height)
        return std::nullopt;
    // Transparency held in the image's own data (a JPEG 2000 with alpha, say) cannot go into a
    // JPEG: such an image keeps its data.
    if (fz_pixmap_alpha(ctx, raw)) return std::nullopt;
    const int components = fz_pixmap_components(ctx, pixmap.get());
    if (components != 1 && components != 3 && components != 4) return std::nullopt;
    std::vector<unsigned char> jpeg = jpeg_of(ctx, pixmap.get(), quality);
    if (jpeg.empty()) return std::nullopt;
    return EncodedImage{keep_object(ctx, image), std::move(jpeg), components};
}

// The JPEG when it is smaller than the data stored now.
std::optional<EncodedImage> if_smaller(std::optional<EncodedImage> encoded, const ImageFacts& facts) {
    if (!encoded || (facts.stored > 0 && static_cast<long long>(encoded->jpeg.size()) >= facts.stored))
        return std::nullopt;
    return encoded;
}

// Encodes plain JPEGs again side by side, one per processor core, and hands each on in the
// order they came; the others, and those libjpeg-turbo cannot take, go through MuPDF's decoder
// at once. Nothing is handed on that JPEG would not make smaller. Side by side means at most
// as many decoded images in memory as there are cores, and no more than PARALLEL_PIXEL_BYTES
// beyond the first.
template <typename Use>
class ImageEncoder {
public:
    ImageEncoder(MuDocument& document, int quality, Use& use)
        : document_(document), quality_(quality), use_(use),
          cores_(std::max(1u, std::min(4u, std::thread::hardware_concurrency()))) {}

    // Encodes the image now, or a plain JPEG with the next batch; masks and images too large to
    // decode are left as they are.
    void add(pdf_obj* image) {
        fz_context* ctx = document_.context();
        const ImageFacts facts = facts_of(ctx, image);
        if (facts.mask || static_cast<long long>(facts.width) * facts.height > MAX_IMAGE_PIXELS) return;
        std::optional<StoredJpeg> jpeg = stored_jpeg(ctx, image, facts);
        if (!jpeg) return hand_on(decoded_and_encoded(ctx, document_, image, facts.width, facts.height, quality_), facts);
        const std::size_t pixel_bytes = static_cast<std::size_t>(facts.width) * facts.height * jpeg->components;
        if (!waiting_.empty() && waiting_pixel_bytes_ + pixel_bytes > PARALLEL_PIXEL_BYTES) finish();
        waiting_pixel_bytes_ += pixel_bytes;
        waiting_.push_back(std::move(*jpeg));
        if (waiting_.size() == cores_) finish();
    }

    // Encodes and hands on the JPEGs still waiting.
    void finish() {
        std::vector<std::vector<unsigned char>> encoded(waiting_.size());
        const auto encode_every = [&](std::size_t first, std::size_t step) {
            for (std::size_t i = first; i < waiting_.size(); i += step) {
                const StoredJpeg& jpeg = waiting_[i];
                try {
                    encoded[i] = jpeg_again(jpeg.bytes.data(), jpeg.bytes.size(), jpeg.facts.width,
                                            jpeg.facts.height, jpeg.components, quality_);
                } catch (const std::bad_alloc&) {
                    encoded[i].clear();  // left to the general way, which reports what it lacks
                }
            }
        };
        {
            std::vector<std::jthread> helpers;
            for (std::size_t core = 1; core < std::min<std::size_t>(cores_, waiting_.size()); ++core)
                helpers.emplace_back(encode_every, core, cores_);
            encode_every(0, cores_);
        }
        for (std::size_t i = 0; i < waiting_.size(); ++i) {
            StoredJpeg& jpeg = waiting_[i];
            if (encoded[i].empty()) {
                hand_on(decoded_and_encoded(document_.context(), document_, jpeg.image.get(), jpeg.facts.width,
                                            jpeg.facts.height, quality_),
                        jpeg.facts);
            } else {
                hand_on(EncodedImage{std::move(jpeg.image), std::move(encoded[i]), jpeg.components}, jpeg.facts);
            }
        }
        waiting_.clear();
        waiting_pixel_bytes_ = 0;
    }

private:
    static constexpr std::size_t PARALLEL_PIXEL_BYTES = std::size_t{256} << 20;

    void hand_on(std::optional<EncodedImage> encoded, const ImageFacts& facts) {
        if (auto smaller = if_smaller(std::move(encoded), facts)) use_(*smaller);
    }

    MuDocument& document_;
    int quality_;
    Use& use_;
    unsigned cores_;
    std::vector<StoredJpeg> waiting_;
    std::size_t waiting_pixel_bytes_ = 0;
};

// Puts the JPEG in place of the image's data. Once the stream is replaced its dictionary must
// follow: a failure from here on fails the whole compression rather than leave an image whose
// data and description disagree.
void replace_image(MuDocument& document, const EncodedImage& encoded) {
    fz_context* ctx = document.context();
    pdf_obj* image = encoded.image.get();
    mu_call(ctx, [&] {
        fz_buffer* buffer = fz_new_buffer_from_copied_data(ctx, encoded.jpeg.data(), encoded.jpeg.size());
        pdf_obj* space_object = nullptr;
        fz_var(space_object);
        fz_try(ctx) {
            // Kept while the dictionary changes: it may be the very entry that is replaced.
            space_object = pdf_keep_obj(ctx, colour_space_for(ctx, image, encoded.components));
            pdf_update_stream(ctx, document.get(), image, buffer, 1);
            pdf_dict_put(ctx, image, PDF_NAME(Filter), PDF_NAME(DCTDecode));
            pdf_dict_put(ctx, image, PDF_NAME(ColorSpace), space_object);
            pdf_dict_put_int(ctx, image, PDF_NAME(BitsPerComponent), 8);
            // The decoded pixels already hold what these described.
            pdf_dict_del(ctx, image, PDF_NAME(DecodeParms));
            pdf_dict_del(ctx, image, PDF_NAME(Decode));
            pdf_dict_del(ctx, image, PDF_NAME(SMaskInData));
            if (pdf_is_array(ctx, pdf_dict_get(ctx, image, PDF_NAME(Mask)))) pdf_dict_del(ctx, image, PDF_NAME(Mask));
        }
        fz_always(ctx) {
            pdf_drop_obj(ctx, space_object);
            fz_drop_buffer(ctx, buffer);
        }
        fz_catch(ctx) {
            fz_rethrow(ctx);
        }
    });
}

// The image objects that `resources` draws, forms included, each once. Forms are walked with a
// list of their own, not by recursion: a file may nest them thousands deep.
std::vector<KeptObject> collect_images(fz_context* ctx, pdf_obj* resources, std::set<int>& seen) {
    std::vector<KeptObject> images, pending;
    pending.push_back(keep_object(ctx, resources));
    while (!pending.empty()) {
        const KeptObject current = std::move(pending.back());
        pending.pop_back();
        pdf_obj* objects = nullptr;
        int count = 0;
        mu_call(ctx, [&] {
            objects = pdf_dict_get(ctx, current.get(), PDF_NAME(XObject));
            count = pdf_dict_len(ctx, objects);
        });
        const KeptObject kept_objects = keep_object(ctx, objects);
        for (int i = 0; i < count; ++i) {
            pdf_obj* object = nullptr;
            int number = 0;
            bool image = false, form = false;
            mu_call(ctx, [&] {
                object = pdf_dict_get_val(ctx, objects, i);
                number = pdf_is_stream(ctx, object) ? pdf_to_num(ctx, object) : 0;
                pdf_obj* subtype = pdf_dict_get(ctx, object, PDF_NAME(Subtype));
                image = pdf_name_eq(ctx, subtype, PDF_NAME(Image));
                form = pdf_name_eq(ctx, subtype, PDF_NAME(Form));
                if (form) object = pdf_dict_get(ctx, object, PDF_NAME(Resources));
            });
            if (number == 0 || !seen.insert(number).second) continue;
            if (image) images.push_back(keep_object(ctx, object));
            if (form && object) pending.push_back(keep_object(ctx, object));
        }
    }
    return images;
}

int compress_with_mupdf(const std::string& input_path, const std::string& output_path, int quality,
                        const OutputCheck& check, Job* job) {
    MuContext context;
    MuDocument document(context, input_path);
    document.require_unprotected();
    return reading(input_path, [&] {
        const int reencoded = recompress_images(document, quality, job);
        // MuPDF writes every object on its own; qpdf then packs them into object streams, which
        // is most of what born-digital documents (manuals, letters) can lose.
        const ScratchFile stage(output_path);
        // The stage without protection; qpdf puts the input's back, as the input had it.
        document.save_stage(stage.path(), true, job, true);
        auto staged = open_unprotected_pdf(stage.path());
        // Read by qpdf for its protection alone, which only a protected input has.
        const auto original = document.is_encrypted() ? open_unprotected_pdf(input_path) : nullptr;
        const BestFlateLevel best;
        write_pdf(
            *staged, output_path,
            [&original](QPDFWriter& writer) {
                writer.setObjectStreamMode(qpdf_o_generate);
                writer.setCompressStreams(true);
                if (original && original->isEncrypted()) writer.copyEncryptionParameters(*original);
            },
            "", check, job);
        return reencoded;
    });
}

#endif

}  // namespace

#ifdef FEROLIN_WITH_MUPDF
namespace {

// Calls `use` with each image of the document that JPEG would make smaller, page by page, each
// image once.
template <typename Use>
void for_each_encoded_image(MuDocument& document, int quality, Job* job, Use&& use) {
    fz_context* ctx = document.context();
    std::set<int> seen;
    ImageEncoder<Use> encoder(document, quality, use);
    walk_pages(document, job, "Komprimiere", [&](MuPage& page, int) {
        pdf_obj* resources = nullptr;
        mu_call(ctx, [&] { resources = pdf_dict_get_inheritable(ctx, page.get()->obj, PDF_NAME(Resources)); });
        for (const KeptObject& image : collect_images(ctx, resources, seen)) encoder.add(image.get());
    });
    encoder.finish();
}

}  // namespace

int recompress_images(MuDocument& document, int quality, Job* job) {
    int reencoded = 0;
    for_each_encoded_image(document, quality, job, [&](const EncodedImage& encoded) {
        replace_image(document, encoded);
        ++reencoded;
    });
    return reencoded;
}

std::vector<std::size_t> encoded_image_sizes(MuDocument& document, int quality) {
    std::vector<std::size_t> sizes;
    for_each_encoded_image(document, quality, nullptr, [&](const EncodedImage& encoded) { sizes.push_back(encoded.jpeg.size()); });
    return sizes;
}
#endif

int jpeg_quality_for(const std::string& image_quality) {
    if (image_quality == "niedrig") return 30;
    if (image_quality == "hoch") return 80;
    return 55;
}

CompressionResult compress_pdf(const std::string& input_path, const std::string& output_path,
                               const std::string& image_quality, Job* job) {
    require_regular_input(input_path);
    CompressionResult result;
    result.before = size_of(input_path);
    const OutputCheck smaller = smaller_than(result.before);
    const OutputCheck check = [&](const std::string& written) {
        require_decodable_streams(written, output_path);
        smaller(written);
    };
    const int quality = jpeg_quality_for(image_quality);
#ifdef FEROLIN_WITH_MUPDF
    if (capabilities().mupdf)
        result.images_reencoded = compress_with_mupdf(input_path, output_path, quality, check, job);
    else
        compress_with_qpdf(input_path, output_path, check, job);
#else
    (void)quality;
    compress_with_qpdf(input_path, output_path, check, job);
#endif
    result.after = size_of(output_path);
    return result;
}

CompressionFigures compression_figures(std::uintmax_t before, std::uintmax_t after) {
    double saving = before > 0 ? 100.0 * (1.0 - static_cast<double>(after) / static_cast<double>(before)) : 0;
    // A file that still holds something is not "100% kleiner", however small it became.
    if (after > 0) saving = std::min(saving, 99.0);
    return {static_cast<double>(before) / 1024, static_cast<double>(after) / 1024, saving};
}

std::string whole(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

std::string same_for_every_quality(const CompressionResult& result) {
    if (result.images_reencoded > 0) return "";
    return "Kein Bild ließ sich verkleinern, daher ergibt jede Bildqualität dieselbe Datei.";
}

std::string compression_status(const CompressionFigures& figures, const std::string& output_path) {
    return "Erfolg: Komprimiert von " + whole(figures.before_kb) + " KB auf " + whole(figures.after_kb) + " KB (" +
           whole(figures.saving_percent) + "% kleiner), gespeichert unter " + output_path;
}

}  // namespace ferolin
