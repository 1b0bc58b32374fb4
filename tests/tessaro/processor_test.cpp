/*
 * Drives the signature search from its single steps up to finished PNG files and the command line
 * program. Most tests draw a sheet in memory, save it into a folder of their own, run process() on
 * the file and compare the crop with the size known from the drawing. The processor keeps the
 * finder settings of its last search, and several tests read them afterwards to see which
 * threshold or scale was used. Later tests light the sheet unevenly, damage the files, and save
 * where writing must fail.
 */
#include "tessaro/processor.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>
#include <vips/vips8>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

// A folder that lives as long as the object. The process id separates test processes and the
// counter separates folders within one, as in the photo test, which makes one for each photo.
class Folder {
public:
    Folder()
        : path_(fs::temp_directory_path() /
                ("tessaro-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++))) {
        fs::create_directories(path_);
    }
    ~Folder() { fs::remove_all(path_); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    // The names in the folder, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(path_)) found.push_back(entry.path().filename());
        // Directory order is unspecified; sorting lets a test compare with a fixed list.
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

// An RGBA sheet of `paper` grey with rectangles of `ink` grey.
Image sheet(int width, int height, const std::vector<BoundingBox>& inks, std::uint8_t paper = 255,
            std::uint8_t ink = 20) {
    Image image(width, height, 4, paper);
    // The constructor has put `paper` into all four channels, so the alpha bytes must be set back
    // to opaque: every fourth byte, from the fourth on.
    for (int i = 3; i < static_cast<int>(image.pixels.size()); i += 4) image.pixels[i] = 255;
    for (const auto& box : inks)
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x) std::fill_n(image.at(x, y), 3, ink);
    return image;
}

void save(const Image& image, const std::string& path, int orientation = 1) {
    // libvips reads the caller's pixels in place, so `image` has to outlive the write; both
    // branches write before returning. The copy only marks the raw bytes as sRGB.
    vips::VImage out =
        vips::VImage::new_from_memory(const_cast<std::uint8_t*>(image.pixels.data()), image.pixels.size(), image.width,
                                      image.height, image.channels, VIPS_FORMAT_UCHAR)
            .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    if (path.ends_with(".jpg")) {
        // JPEG has no alpha, so the three colour bands are taken out. The copy gives an image of
        // its own, as its metadata may be changed next.
        out = out.extract_band(0, vips::VImage::option()->set("n", 3)).copy();
        if (orientation != 1) out.set("orientation", orientation);
        out.jpegsave(path.c_str(), vips::VImage::option()->set("Q", 95));
    } else {
        out.write_to_file(path.c_str());
    }
}

TEST(SignatureProcessorTest, ParametersAndReducedSizeAroundTheLimit) {
    SignatureProcessor processor;
    struct Case {
        int width, height;
        double scale;
        int min_size, merge_distance, reduced_width, reduced_height;
    };
    // The smallest size shrinks with the area and the merge distance with the length, both
    // truncated. For 801 pixels, 300 x 0.9975 gives 299 and 60 x 0.9988 gives 59. Neither falls
    // below its floor: at scale 0.2 the area rule would give 12, but 60 is used; at 800/9000 the
    // distance would be 5, but 10 is used.
    const Case cases[] = {
        {800, 600, 1.0, 300, 60, 800, 600},        {801, 400, 800.0 / 801, 299, 59, 800, 399},
        {600, 1600, 0.5, 75, 30, 300, 800},        {4000, 3000, 0.2, 60, 12, 800, 600},
        {9000, 100, 800.0 / 9000, 60, 10, 800, 8},
    };
    for (const auto& c : cases) {
        const auto [analysis, scale] = processor._downscale(sheet(c.width, c.height, {}));
        EXPECT_EQ(scale, c.scale) << c.width;
        EXPECT_EQ(analysis.width, c.reduced_width) << c.width;
        EXPECT_EQ(analysis.height, c.reduced_height) << c.width;
        // A scan within the limit is passed on with its four channels; a reduced one comes back as
        // grey.
        EXPECT_EQ(analysis.channels, c.scale == 1.0 ? 4 : 1);
        // One processor runs through all rows, so the settings must be worked out from the base
        // values each time and not from the previous row.
        processor._set_finder_parameters(scale);
        EXPECT_EQ(processor.finder.min_size, c.min_size) << c.width;
        EXPECT_EQ(processor.finder.merge_distance, c.merge_distance) << c.width;
        EXPECT_EQ(processor.finder.threshold, 170);
        EXPECT_EQ(processor.finder.edge_margin, 3);
    }
}

TEST(SignatureProcessorTest, ReductionSizesAreTruncatedNotForcedTo800) {
    SignatureProcessor processor;
    for (int longest = 801; longest < 1400; ++longest) {
        const double scale = 800.0 / longest;
        const auto [analysis, _] = processor._downscale(sheet(longest, 20, {}));
        // 800.0 / longest x longest can land just under 800 in floating point and is then cut to
        // 799. The expected value goes through the same arithmetic.
        ASSERT_EQ(analysis.width, static_cast<int>(longest * scale)) << longest;
    }
}

TEST(SignatureProcessorTest, MinimumFilterWidensStrokesByTwo) {
    Image grey(9, 9, 1, 255);
    *grey.at(4, 4) = 0;
    *grey.at(0, 8) = 10;
    // The window reaches two pixels each way, so the dark point at (4,4) darkens columns and rows
    // 2 to 6, and (1,4) is just out of reach.
    const Image filtered = minimum_filter_5x5(grey);
    EXPECT_EQ(*filtered.at(2, 2), 0);
    EXPECT_EQ(*filtered.at(6, 6), 0);
    EXPECT_EQ(*filtered.at(1, 4), 255);
    EXPECT_EQ(*filtered.at(0, 6), 10) << "window limited to the image at the border";
    EXPECT_EQ(*filtered.at(2, 8), 10);
}

TEST(SignatureProcessorTest, MinimumFilterMatchesItsDefinitionOnSmallAndOddSizes) {
    // Narrow images take only the border path, wider ones the inner loop too.
    std::uint32_t seed = 7;
    // Heights of 1, 4 and 7 join the widths, so there are images smaller than the window in either
    // direction.
    for (int width = 1; width <= 13; ++width) {
        for (int height = 1; height <= 7; height += 3) {
            Image grey(width, height, 1);
            // The unsigned product wraps by definition, so each run gets the same values. The top
            // byte is used because the low bits of such a generator repeat quickly.
            for (auto& value : grey.pixels) value = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 24);
            const Image filtered = minimum_filter_5x5(grey);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    // The plain definition, worked out pixel by pixel: the least value in the
                    // window as far as it lies inside the image.
                    std::uint8_t expected = 255;
                    for (int v = std::max(0, y - 2); v <= std::min(height - 1, y + 2); ++v)
                        for (int u = std::max(0, x - 2); u <= std::min(width - 1, x + 2); ++u)
                            expected = std::min(expected, *grey.at(u, v));
                    ASSERT_EQ(*filtered.at(x, y), expected) << width << " x " << height << " at " << x << "," << y;
                }
        }
    }
}

TEST(SignatureProcessorTest, OtsuOnKnownHistograms) {
    // Builds a one-row image holding each level as often as stated; only the histogram matters
    // here, not the positions.
    auto grey_with = [](std::vector<std::pair<std::uint8_t, int>> levels) {
        Image image;
        image.channels = 1;
        for (const auto& [level, count] : levels) image.pixels.insert(image.pixels.end(), count, level);
        image.width = static_cast<int>(image.pixels.size());
        image.height = 1;
        return image;
    };
    EXPECT_EQ(SignatureProcessor::_otsu_threshold(grey_with({{200, 50}})), 170) << "single level";
    EXPECT_EQ(SignatureProcessor::_otsu_threshold(Image(0, 0, 1)), 170) << "empty";
    // Every cut from 10 to 239 separates the two levels equally well, and the lowest wins. In the
    // next check the returned 30 is the highest level on the dark side.
    EXPECT_EQ(SignatureProcessor::_otsu_threshold(grey_with({{10, 50}, {240, 50}})), 10) << "ties go low";
    EXPECT_EQ(SignatureProcessor::_otsu_threshold(grey_with({{20, 30}, {30, 30}, {200, 60}, {210, 60}})), 30);
}

TEST(SignatureProcessorTest, MarginAndWideningAreClampedToTheScan) {
    SignatureProcessor processor;
    // With a margin of 10, 5 and 3 would go below zero and 95 and 60 would reach 105 and 70; all
    // four stop at the edges of the 100 x 64 scan.
    EXPECT_EQ(processor._add_margin({5, 3, 95, 60}, {100, 64}), (BoundingBox{0, 0, 100, 64}));
    EXPECT_EQ(processor._add_margin({20, 20, 40, 40}, {100, 64}), (BoundingBox{10, 10, 50, 50}));
    EXPECT_EQ(SignatureProcessor::_upscale_bbox({10, 10, 20, 20}, 1.0, {100, 100}), (BoundingBox{10, 10, 20, 20}));
    // At scale 0.5 the coordinates double and the box grows by 2 each way: rows 10 to 20 become 20
    // to 40, then 18 to 42. Columns 1 to 399 become 2 to 798, then 0 to 800, the full width.
    EXPECT_EQ(SignatureProcessor::_upscale_bbox({1, 10, 399, 20}, 0.5, {800, 100}), (BoundingBox{0, 18, 800, 42}));
}

TEST(SignatureProcessorTest, OutputIsInkOrTransparencyAndAsLargeAsTheCrop) {
    Folder folder;
    // A 800 x 600 sheet: a "signature" stroke and a dot near it; no reduction.
    save(sheet(800, 600, {{300, 280, 500, 300}, {510, 270, 514, 274}}), folder / "scan.png");
    SignatureProcessor processor;
    const auto result = processor.process(folder / "scan.png");
    ASSERT_TRUE(result);
    // The dot has 16 pixels, too few to be found alone, but lies 10 columns from the stroke,
    // within the merge distance of 60. The joined box runs from 300 to 514 and from 270 to 300,
    // plus 10 on every side.
    EXPECT_EQ(result->width, 214 + 20);
    EXPECT_EQ(result->height, 30 + 20);
    for (std::size_t i = 0; i < result->pixels.size(); i += 4) {
        const std::uint8_t* p = &result->pixels[i];
        // Two kinds of pixel are allowed: opaque black and fully transparent white, with no half
        // tones between.
        const bool ink = p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 255;
        const bool clear = p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 0;
        ASSERT_TRUE(ink || clear) << "pixel " << i / 4;
    }
    // A clean two-level crop (ink 20, paper 255) has its Otsu level at the ink: the ink stays ink.
    EXPECT_EQ(result->at(10 + 5, 10 + 15)[3], 255);
    // (2,2) lies in the margin around the joined box, where there is only paper.
    EXPECT_EQ(result->at(2, 2)[3], 0);

    processor.save_png(*result, folder / "ohne-endung");
    const vips::VImage png = vips::VImage::new_from_file((folder / "ohne-endung").c_str());
    // The name has no extension, so the loader is chosen by the file's content; it also shows that
    // save_png used the name as given.
    EXPECT_EQ(std::string(vips_foreign_find_load((folder / "ohne-endung").c_str())), "VipsForeignLoadPngFile");
    EXPECT_EQ(png.bands(), 4);
    EXPECT_EQ(png.width(), result->width);
}

TEST(SignatureProcessorTest, ReducedScanIsSearchedWithScaledParametersAndClamped) {
    Folder folder;
    // 2400 x 1000 (scale 1/3): a stroke 30 px from the right edge; the crop is clamped there.
    save(sheet(2400, 1000, {{1500, 480, 2370, 520}}), folder / "gross.png");
    SignatureProcessor processor;
    const auto result = processor.process(folder / "gross.png");
    ASSERT_TRUE(result);
    // A ninth of 300 would be 33, so the floor of 60 applies; the merge distance is a third of 60.
    EXPECT_EQ(processor.finder.min_size, 60);
    EXPECT_EQ(processor.finder.merge_distance, 20);
    EXPECT_LE(1500 - 12 + result->width, 2400);
    // Bounds instead of exact sizes, because mapping the box back from the reduced image widens
    // it. The stroke itself is 870 x 40.
    EXPECT_GE(result->width, 870 + 12);
    EXPECT_GE(result->height, 40 + 24);
}

TEST(SignatureProcessorTest, GreyPaperIsFoundOnlyByTheSecondSearch) {
    Folder folder;
    // Paper at 150 (darker than 170) touches the border: the first search finds nothing.
    save(sheet(700, 500, {{200, 240, 500, 260}}, 150, 10), folder / "grau.png");
    SignatureProcessor processor;
    const auto result = processor.process(folder / "grau.png");
    ASSERT_TRUE(result);
    // At 170 the whole sheet is dark and touches the border, so a crop can come only from a lower
    // threshold that leaves the paper light.
    EXPECT_LT(processor.finder.threshold, 160) << "the adaptive threshold was used";
    EXPECT_EQ(result->width, 300 + 20);

    save(sheet(300, 300, {}), folder / "weiss.png");
    EXPECT_FALSE(processor.process(folder / "weiss.png"));
    // With one grey level the adaptive threshold is 170 again, so another search could find
    // nothing new.
    EXPECT_EQ(processor.finder.threshold, 170) << "no second search for a single grey level";
}

TEST(SignatureProcessorTest, ExifOrientationIsApplied) {
    Folder folder;
    // Stored image: a wide stroke in the upper-left quarter of a 640 x 480 image.
    const Image stored = sheet(640, 480, {{60, 60, 260, 80}});
    struct Case {
        int orientation;
        int width, height;  // of the upright result
    };
    for (const Case c : {Case{3, 220, 40}, Case{6, 40, 220}, Case{8, 40, 220}}) {
        save(stored, folder / "foto.jpg", c.orientation);
        SignatureProcessor processor;
        const auto result = processor.process(folder / "foto.jpg");
        ASSERT_TRUE(result) << c.orientation;
        EXPECT_EQ(result->width, c.width) << c.orientation;
        EXPECT_EQ(result->height, c.height) << c.orientation;
    }
}

TEST(SignatureProcessorTest, OpensHeicPhotos) {
    Folder folder;
    // Whether HEIC can be written depends on how libvips was built, so a missing encoder skips the
    // test instead of failing it.
    try {
        save(sheet(400, 300, {{100, 140, 300, 160}}), folder / "foto.heic");
    } catch (const vips::VError&) {
        GTEST_SKIP() << "no HEIC encoder to make the fixture";
    }
    SignatureProcessor processor;
    const auto result = processor.process(folder / "foto.heic");
    ASSERT_TRUE(result);
    // The lossy coding may move the edge of the ink a little, hence the tolerance of 2 pixels.
    EXPECT_NEAR(result->width, 220, 2);
    EXPECT_NEAR(result->height, 40, 2);
}

TEST(TessaroCliTest, WritesThePngAndReportsTheSize) {
    Folder folder;
    // The stroke of 20 x 200 gives a crop of 40 x 220, which --rotate cw turns into 220 x 40. The
    // printed size is that of the turned picture.
    save(sheet(400, 400, {{190, 100, 210, 300}}), folder / "hoch.png");  // a crop taller than wide
    const std::string command = std::string(TESSARO_CLI) + " " + (folder / "hoch.png") + " " + (folder / "sig") +
                                " --rotate cw > " + (folder / "out.txt");
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream printed(folder / "out.txt");
    const std::string text((std::istreambuf_iterator<char>(printed)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "Signatur erkannt.\n220 x 40 Pixel\n");
    // The target "sig" has no extension, and the program writes to exactly that name.
    EXPECT_EQ(vips::VImage::new_from_file((folder / "sig").c_str()).width(), 220);

    save(sheet(100, 100, {}), folder / "leer.png");
    const std::string empty =
        std::string(TESSARO_CLI) + " " + (folder / "leer.png") + " " + (folder / "x.png") + " > /dev/null";
    // std::system returns a wait status, from which WEXITSTATUS takes the exit code: 1 for a sheet
    // without a signature, 2 below for a rotation that is not offered.
    EXPECT_EQ(WEXITSTATUS(std::system(empty.c_str())), 1);
    EXPECT_FALSE(fs::exists(folder / "x.png"));
    EXPECT_EQ(WEXITSTATUS(std::system((std::string(TESSARO_CLI) + " a b --rotate 45 2>/dev/null").c_str())), 2);
}

TEST(TessaroCliTest, AFullDiskKeepsTheOldPng) {
    Folder folder;
    save(sheet(600, 400, {{200, 150, 400, 220}}), folder / "scan.png");
    std::ofstream(folder / "sig.png") << "alt";
    // No file may grow (ulimit -f 0), and the signal that would end the program is ignored,
    // so every write fails as on a full disk. Its messages come through a pipe, which may grow.
    const std::string command = "bash -c 'trap \"\" XFSZ; ulimit -f 0; exec \"$0\" \"$@\"' " +
                                std::string(TESSARO_CLI) + " " + (folder / "scan.png") + " " + (folder / "sig.png") +
                                " 2>&1 >/dev/null";
    // In the command, 2>&1 comes before >/dev/null, so the error text goes to this pipe and only
    // the normal output is dropped. The other way round, both would be lost. The limit and the
    // ignored signal survive exec and so apply to the program itself.
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string printed;
    // `c` is an int so that EOF stays distinct from every byte value.
    for (int c; (c = std::fgetc(pipe)) != EOF;) printed += static_cast<char>(c);
    EXPECT_EQ(WEXITSTATUS(::pclose(pipe)), 1);
    // rfind from position 0 tests for a prefix; the reason that follows comes from the system and
    // is left open.
    EXPECT_EQ(printed.rfind("Die Datei „sig.png“ konnte nicht gespeichert werden: ", 0), 0u) << printed;
    EXPECT_EQ(printed.find(".sig.png."), std::string::npos) << "the temporary name is not the user's";
    std::ifstream old_png(folder / "sig.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old_png), {}), "alt");
    // The listing includes hidden names, so a temporary file left behind would appear here.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"scan.png", "sig.png"})) << "no temporary file stays";
}

// A photographed sheet: paper of grey `paper` under light that `light(x, y)` scales (1 = full),
// a little noise, and ink strokes (each a wave of the given box) under the same light.
struct Photo {
    const char* what;
    // Gives the brightness factor at a pixel; it scales paper and ink alike, as a real shadow
    // does.
    std::function<double(int, int)> light;
    int paper;
    std::vector<BoundingBox> waves;    // the signature's strokes
    std::vector<BoundingBox> printed;  // small letters and rules, not a signature
    // The box of the ink without margins, or nullopt when the photo must give no signature.
    std::optional<BoundingBox> expected;
};

// Draws a wave 3 pixels thick through `box`; returns the number of ink pixels.
int draw_wave(std::vector<bool>& ink, int width, const BoundingBox& box) {
    int count = 0;
    // The amplitude leaves room for the thickness of 3. For rows 270 to 330 the middle is 300 and
    // the amplitude 28.5, so the top row of the line runs from 270 to 327 and the lowest ink is in
    // row 329.
    const double middle = (box.top + box.bottom) / 2.0, amplitude = (box.bottom - box.top - 3) / 2.0;
    for (int x = box.left; x < box.right; ++x) {
        const int y = static_cast<int>(middle + amplitude * std::sin((x - box.left) / 25.0) - 1);
        for (int dy = 0; dy < 3; ++dy) {
            // For a vector<bool>, auto gives a proxy for the bit and not a copy, so the assignment
            // below changes `ink`. Cells already set are not counted twice.
            auto cell = ink[static_cast<std::size_t>(y + dy) * width + x];
            if (!cell) ++count;
            cell = true;
        }
    }
    return count;
}

// Counts the ink of one wave by drawing it alone on a scratch grid that just holds its box.
int draw_wave_count(const BoundingBox& box) {
    std::vector<bool> ink(static_cast<std::size_t>(box.right + 1) * (box.bottom + 1), false);
    return draw_wave(ink, box.right + 1, box);
}

Image photograph(const Photo& photo, int width, int height, int& ink_pixels) {
    std::vector<bool> ink(static_cast<std::size_t>(width) * height, false);
    // Counts the waves only. The printed marks are set afterwards and stay out of it, since they
    // are no signature.
    ink_pixels = 0;
    for (const auto& wave : photo.waves) ink_pixels += draw_wave(ink, width, wave);
    for (const auto& mark : photo.printed)
        for (int y = mark.top; y < mark.bottom; ++y)
            for (int x = mark.left; x < mark.right; ++x) ink[static_cast<std::size_t>(y) * width + x] = true;
    Image image(width, height, 4, 255);
    unsigned noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A fixed start value makes the noise the same in every run; `grain` lies between -4
            // and 4.
            noise = noise * 1103515245 + 12345;
            const int grain = static_cast<int>((noise >> 16) % 9) - 4;
            const int base = ink[static_cast<std::size_t>(y) * width + x] ? 25 : photo.paper;
            // Light scales the base first and the grain is added unscaled. Under half light, paper
            // of 240 becomes about 120 and ink of 25 about 12: the paper is then darker than the
            // fixed threshold of 170, though still far from the ink.
            const int value = std::clamp(static_cast<int>(base * photo.light(x, y)) + grain, 0, 255);
            std::fill_n(image.at(x, y), 3, static_cast<std::uint8_t>(value));
        }
    return image;
}

TEST(SignatureProcessorTest, PhoneLightGivesTheWholeSignatureOrNone) {
    const int width = 800, height = 600;
    const auto even = [](int, int) { return 1.0; };
    // Brightness climbs from 0.4 at the left edge to nearly 1 at the right, so white paper runs
    // from 96 to almost 240.
    const auto left_dark = [](int x, int) { return 0.4 + 0.6 * x / 800.0; };
    // Darkest in the upper left corner, at 0.45, and full from a distance of 700 pixels.
    const auto corner_dark = [](int x, int y) { return 0.45 + 0.55 * std::min(1.0, std::hypot(x, y) / 700.0); };
    // A shadow across the sheet, with the soft edges a shadow has on a photo.
    const auto shadow_band = [](int, int y) {
        // Rises from 0 at row 200 to 1 at row 240 and falls again from row 380 to row 420. The
        // name, in rows 270 to 330, lies wholly in the half-dark core.
        const double inside = std::clamp(std::min(y - 200, 420 - y) / 40.0, 0.0, 1.0);
        return 1.0 - 0.5 * inside;
    };
    const BoundingBox name{150, 270, 650, 330};
    std::vector<BoundingBox> letters;
    // Letters of 6 x 9 pixels with gaps of 5. Each has 54 pixels, far fewer than the 300 needed at
    // this size, although their gaps are well within the merge distance.
    for (int x = 120; x < 680; x += 11) letters.push_back({x, 300, x + 6, 309});
    const Photo photos[] = {
        {"even white sheet", even, 240, {name}, {}, name},
        {"darker to the left", left_dark, 240, {name}, {}, name},
        {"darker in one corner", corner_dark, 240, {name}, {}, name},
        {"a shadow band across the name", shadow_band, 240, {name}, {}, name},
        {"grey paper", even, 150, {name}, {}, name},
        {"two signatures far apart", left_dark, 240, {{100, 270, 400, 330}, {600, 280, 700, 320}}, {},
         BoundingBox{100, 270, 400, 330}},
        {"blank sheet, darker to the left", left_dark, 240, {}, {}, std::nullopt},
        {"blank grey sheet in a corner light", corner_dark, 160, {}, {}, std::nullopt},
        {"printed letters and a rule", left_dark, 240, {}, [&] {
             auto marks = letters;
             // The rule has 600 pixels, more than the smallest size, so the pixel count alone does
             // not refuse it.
             marks.push_back({100, 400, 700, 401});
             return marks;
         }(), std::nullopt},
    };
    for (const auto& photo : photos) {
        SCOPED_TRACE(photo.what);
        Folder folder;
        int ink_pixels = 0;
        save(photograph(photo, width, height, ink_pixels), folder / "foto.png");
        SignatureProcessor processor;
        const auto result = processor.process(folder / "foto.png");
        if (!photo.expected) {
            EXPECT_FALSE(result) << "a signature on a sheet without one";
            continue;
        }
        if (!result) {
            // Recorded without leaving the test, so that the remaining photos are still tried.
            ADD_FAILURE() << "no signature found";
            continue;
        }
        const int ink_width = photo.expected->right - photo.expected->left;
        const int ink_height = photo.expected->bottom - photo.expected->top;
        // The crop holds the whole name and is at most its margins larger.
        EXPECT_GE(result->width, ink_width);
        // Beyond the margins, 2 pixels are allowed for ink edges shifted by noise.
        EXPECT_LE(result->width, ink_width + 2 * processor.margin + 2);
        EXPECT_GE(result->height, ink_height - 2);
        EXPECT_LE(result->height, ink_height + 2 * processor.margin + 2);
        int opaque = 0;
        for (int y = 0; y < result->height; ++y)
            for (int x = 0; x < result->width; ++x) opaque += result->at(x, y)[3] == 255;
        // With two signatures, `ink_pixels` covers both, but only the expected one is in the crop,
        // so its ink is counted afresh.
        const int expected_ink = photo.waves.size() == 1 ? ink_pixels : draw_wave_count(*photo.expected);
        // Within 20 percent: shadow taken for ink would push the count above this, and lost
        // strokes below it.
        EXPECT_NEAR(opaque, expected_ink, expected_ink * 0.2) << "the ink, and no paper in shadow";
    }
}

TEST(SignatureProcessorTest, DamagedAndHugeClaimingFilesFailBeforeAnyResult) {
    Folder folder;
    save(sheet(600, 400, {{200, 150, 400, 220}}), folder / "ganz.jpg");
    save(sheet(600, 400, {{200, 150, 400, 220}}), folder / "ganz.png");
    for (const char* name : {"ganz.jpg", "ganz.png"}) {
        std::ifstream whole(folder / name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(whole)), {});
        // Cutting at half length leaves the header whole, so the damage shows only while the
        // pixels are read.
        std::ofstream(folder / (std::string("halb-") + name), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    // A tiny PNG whose header claims 100,000 x 40,000 pixels (with a valid checksum).
    vips::VImage::black(1, 1).pngsave((folder / "riese.png").c_str());
    {
        std::fstream png(folder / "riese.png", std::ios::in | std::ios::out | std::ios::binary);
        std::string chunk(17, '\0');  // "IHDR" and its 13 bytes
        // A PNG starts with 8 signature bytes and the 4-byte length of the first chunk, so the
        // chunk's type begins at byte 12.
        png.seekg(12);
        png.read(chunk.data(), 17);
        // PNG stores numbers with the highest byte first: 0x000186a0 is 100,000 and 0x00009c40 is
        // 40,000. They replace the first 8 bytes after the type.
        const unsigned char size[8] = {0x00, 0x01, 0x86, 0xa0, 0x00, 0x00, 0x9c, 0x40};
        std::copy(size, size + 8, chunk.begin() + 4);
        // The CRC-32 that PNG prescribes, taken over type and data. It must fit the changed size,
        // or the file could be refused for its checksum and not for its size.
        std::uint32_t crc = 0xffffffff;
        for (unsigned char byte : chunk) {
            crc ^= byte;
            // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied without a branch.
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
        }
        crc ^= 0xffffffff;
        const char crc_bytes[4] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
        // Goes back over the bytes just read. A file stream also needs this repositioning between
        // reading and writing.
        png.seekp(12);
        png.write(chunk.data(), 17);
        png.write(crc_bytes, 4);
    }
    {
        // One byte of the image data changed: the chunk's checksum no longer matches.
        std::ifstream whole(folder / "ganz.png", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(whole)), {});
        // Ten bytes on from the type name, past its 4 letters and inside the compressed data; the
        // stored checksum is left alone.
        bytes[bytes.find("IDAT") + 10] ^= 0x5a;
        std::ofstream(folder / "pruefsumme.png", std::ios::binary) << bytes;
    }
    std::ofstream(folder / "kein-bild.png") << "Dies ist eine Textdatei.";
    // A few bytes that describe a 10,000 x 10,000 drawing with a blur over all of it.
    std::ofstream(folder / "zeichnung.svg")
        << "<svg xmlns='http://www.w3.org/2000/svg' width='10000' height='10000'><filter id='b'>"
           "<feGaussianBlur stdDeviation='200'/></filter><rect width='10000' height='10000' filter='url(#b)'/></svg>";
    const std::pair<const char*, const char*> cases[] = {
        {"zeichnung.svg", "Das Bild „zeichnung.svg“ ist mit 10000 x 10000 Bildpunkten zu groß (höchstens 8 Millionen"},
        {"pruefsumme.png", "Das Bild „pruefsumme.png“ konnte nicht gelesen werden: Es ist beschädigt oder unvollständig"},
        {"halb-ganz.jpg", "Das Bild „halb-ganz.jpg“ konnte nicht gelesen werden: Es ist beschädigt oder unvollständig"},
        {"halb-ganz.png", "Das Bild „halb-ganz.png“ konnte nicht gelesen werden: Es ist beschädigt oder unvollständig"},
        {"kein-bild.png", "Das Bild „kein-bild.png“ konnte nicht gelesen werden: Es ist in keinem Bildformat gespeichert"},
        {"fehlt.png", "Das Bild „fehlt.png“ konnte nicht gelesen werden: Die Datei gibt es nicht (mehr)."},
        {"riese.png", "Das Bild „riese.png“ ist mit 100000 x 40000 Bildpunkten zu groß"},
    };
    // One processor takes all the files in turn, so a failure must not keep it from reporting the
    // next one properly.
    SignatureProcessor processor;
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        try {
            processor.process(folder / name);
            ADD_FAILURE() << "a result from a damaged file";
        } catch (const std::exception& error) {
            // Compares the beginning only, as some messages go on after the part given in the
            // table.
            EXPECT_EQ(std::string(error.what()).rfind(message, 0), 0u) << error.what();
        }
    }
}

TEST(SignatureProcessorTest, SavingKeepsModesFollowsLinksAndRefusesWhatItMustNotReplace) {
    Folder folder;
    save(sheet(600, 400, {{200, 150, 400, 220}}), folder / "scan.png");
    SignatureProcessor processor;
    const auto result = processor.process(folder / "scan.png");
    ASSERT_TRUE(result);
    std::ofstream(folder / "privat.png") << "alt";
    fs::permissions(folder / "privat.png", fs::perms(0600));
    // The link's target is relative and is resolved from the link's own folder, not from the
    // working directory.
    fs::create_symlink("privat.png", folder / "verweis.png");
    processor.save_png(*result, folder / "verweis.png");
    // The link must stay a link, while the file behind it gets the new content and keeps its mode
    // of 0600.
    EXPECT_TRUE(fs::is_symlink(folder / "verweis.png"));
    EXPECT_EQ(fs::status(folder / "privat.png").permissions(), fs::perms(0600));
    // More than the 3 bytes of "alt", so the PNG did arrive behind the link.
    EXPECT_GT(fs::file_size(folder / "privat.png"), 3u);

    std::ofstream(folder / "fest.png") << "alt";
    // Renaming a new file over this one would need write permission for the folder only, so the
    // refusal has to come from a check of the file itself.
    fs::permissions(folder / "fest.png", fs::perms(0444));
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0644), 0);
    for (const char* name : {"fest.png", "pipe.png"}) {
        EXPECT_THROW(processor.save_png(*result, folder / name), std::runtime_error) << name;
    }
    EXPECT_EQ(fs::file_size(folder / "fest.png"), 3u);
    EXPECT_TRUE(fs::is_fifo(folder / "pipe.png"));
    // Opening a pipe that has no writer would wait without end, so the refusal must come before
    // any reading.
    EXPECT_THROW(processor.process(folder / "pipe.png"), std::runtime_error) << "a pipe is not read";
}

TEST(SignatureProcessorTest, NonImageFailsWithTheLibraryMessage) {
    Folder folder;
    std::ofstream(folder / "text.png") << "kein Bild";
    SignatureProcessor processor;
    try {
        processor.process(folder / "text.png");
        // FAIL leaves the test by returning, not by throwing, so the catch below cannot swallow
        // it.
        FAIL();
    } catch (const std::exception& error) {
        EXPECT_FALSE(std::string(error.what()).empty());
    }
}

}  // namespace
}  // namespace tessaro
