#include "support/fixtures.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace ferolin::test_support {

void write_test_pdf(const std::filesystem::path& path, const TestPdf& fixture) {
    QPDF pdf;
    pdf.emptyPDF();
    auto font = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    auto resources = QPDFObjectHandle::parse("<< /Font << >> >>");
    resources.getKey("/Font").replaceKey("/F1", font);
    QPDFPageDocumentHelper pages(pdf);
    for (int i = 1; i <= fixture.pages; ++i) {
        const std::string content =
            "BT /F1 24 Tf 72 720 Td (" + fixture.label_prefix + std::to_string(i) + ") Tj ET\n" + fixture.extra_content;
        auto page =
            pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox " + fixture.media_box + " >>"));
        if (!fixture.crop_box.empty()) page.replaceKey("/CropBox", QPDFObjectHandle::parse(fixture.crop_box));
        page.replaceKey("/Contents", pdf.newStream(content));
        page.replaceKey("/Resources", resources);
        if (fixture.rotate && !fixture.inherit_rotate)
            page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(fixture.rotate));
        pages.addPage(QPDFPageObjectHelper(page), false);
    }
    if (fixture.rotate && fixture.inherit_rotate) {
        pdf.getRoot().getKey("/Pages").replaceKey("/Rotate", QPDFObjectHandle::newInteger(fixture.rotate));
    }
    if (!fixture.title.empty() || !fixture.author.empty()) {
        auto info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        if (!fixture.title.empty()) info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(fixture.title));
        if (!fixture.author.empty()) info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(fixture.author));
        pdf.getTrailer().replaceKey("/Info", info);
    }
    if (!fixture.title.empty()) {
        auto outline = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines /Count 0 >>"));
        pdf.getRoot().replaceKey("/Outlines", outline);
    }
    QPDFWriter writer(pdf, path.c_str());
    writer.setStaticID(true);
    if (!fixture.user_password.empty() || !fixture.owner_password.empty()) {
        const std::string owner = fixture.owner_password.empty() ? fixture.user_password : fixture.owner_password;
        const char* user = fixture.user_password.c_str();
        switch (fixture.revision) {
            case 2:
                writer.setR2EncryptionParametersInsecure(user, owner.c_str(), true, true, true, true);
                break;
            case 3:
                writer.setR3EncryptionParametersInsecure(user, owner.c_str(), true, true, true, true, true, true,
                                                         qpdf_r3p_full);
                break;
            case 4:
                writer.setR4EncryptionParametersInsecure(user, owner.c_str(), true, true, true, true, true, true,
                                                         qpdf_r3p_full, true, true);
                break;
            default:
                writer.setR6EncryptionParameters(user, owner.c_str(), true, true, true, true, true, true,
                                                 qpdf_r3p_full, true);
        }
    }
    writer.write();
}

std::vector<std::string> page_labels(const std::filesystem::path& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    static const std::regex label(R"(\(([^)]*)\) Tj)");
    std::vector<std::string> result;
    for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        std::string content;
        for (auto& stream : page.getPageContents()) {
            auto data = stream.getStreamData();
            content.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        }
        std::smatch match;
        result.push_back(std::regex_search(content, match, label) ? match[1].str() : std::string());
    }
    return result;
}

std::string document_title(const std::filesystem::path& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    auto title = pdf.getTrailer().getKey("/Info").getKey("/Title");
    return title.isString() ? title.getUTF8Value() : std::string();
}

bool has_outlines(const std::filesystem::path& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    return pdf.getRoot().hasKey("/Outlines");
}

std::vector<std::string> labels(const std::string& prefix, int first, int last) {
    std::vector<std::string> result;
    for (int i = first; i <= last; ++i) result.push_back(prefix + std::to_string(i));
    return result;
}

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ferolin-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::file_names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace ferolin::test_support
